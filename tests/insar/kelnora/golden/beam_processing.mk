###################################################################################
#      Dynamically Generated Makefile : DYNAMIC-QOV-Beam-Processing 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start DYNAMIC-QOV-Beam-Processing"
	echo "INFO  : start  : .........................................."
	rm -rf ERROR.start
	echo "0" > OK.start

OK.pcf_copy : OK.start
	touch ERROR.pcf_copy
	cp $(IQOV_PCF)/pcf.penvarro.DYNAMIC-QOV-Beam-Processing PCF
	rm -rf ERROR.pcf_copy
	echo "0" > OK.pcf_copy

OK.BEAMS_IW1 : OK.pcf_copy
	touch ERROR.BEAMS_IW1
	cd BEAMS_IW1;  $(MAKE) -s -f MAKEFILES/QOV-Beam-Processing all
	rm -rf ERROR.BEAMS_IW1
	echo "0" > OK.BEAMS_IW1

OK.join : \
	OK.BEAMS_IW1
	echo "0" > OK.join

OK.summaven.BEAMS_IW1 : OK.join
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.BEAMS_IW1 \
	                               -lfn     LOG/log.summaven.BEAMS_IW1 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    BEAMS_IW1/software.pp \
	                               -PREFIX          BEAMS_IW1/ \
	                               -ADD_PREFIX      yes

OK.penvarro.DYNAMIC-QOV-Beam-Processing : OK.summaven.BEAMS_IW1
	$(IQOV_SCRIPTS)/penvarro.csh -pcf PCF/pcf.penvarro.DYNAMIC-QOV-Beam-Processing -pid penvarro.DYNAMIC-QOV-Beam-Processing -lfn LOG/log.penvarro.DYNAMIC-QOV-Beam-Processing

OK.finish : OK.penvarro.DYNAMIC-QOV-Beam-Processing
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done DYNAMIC-QOV-Beam-Processing"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

