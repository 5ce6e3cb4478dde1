###################################################################################
#      Dynamically Generated Makefile : DYNAMIC-QOV-OVERSAMPLE 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start DYNAMIC-QOV-OVERSAMPLE"
	echo "INFO  : start  : .........................................."
	rm -rf ERROR.start
	echo "0" > OK.start

OK.pcf_copy : OK.start
	touch ERROR.pcf_copy
	cp $(IQOV_PCF)/pcf.penvarro.DYNAMIC-QOV-OVERSAMPLE PCF
	rm -rf ERROR.pcf_copy
	echo "0" > OK.pcf_copy

OK.OVERSAMPLE_s1 : OK.pcf_copy
	touch ERROR.OVERSAMPLE_s1
	cd OVERSAMPLE_s1;  $(MAKE) -s -f MAKEFILES/SCENE-QOV-OVERSAMPLE all
	rm -rf ERROR.OVERSAMPLE_s1
	echo "0" > OK.OVERSAMPLE_s1

OK.join : \
	OK.OVERSAMPLE_s1
	echo "0" > OK.join

OK.summaven.OVERSAMPLE_s1 : OK.join
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.OVERSAMPLE_s1 \
	                               -lfn     LOG/log.summaven.OVERSAMPLE_s1 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    OVERSAMPLE_s1/software.pp \
	                               -PREFIX          OVERSAMPLE_s1/ \
	                               -ADD_PREFIX      yes

OK.penvarro.DYNAMIC-QOV-OVERSAMPLE : OK.summaven.OVERSAMPLE_s1
	$(IQOV_SCRIPTS)/penvarro.csh -pcf PCF/pcf.penvarro.DYNAMIC-QOV-OVERSAMPLE -pid penvarro.DYNAMIC-QOV-OVERSAMPLE -lfn LOG/log.penvarro.DYNAMIC-QOV-OVERSAMPLE

OK.finish : OK.penvarro.DYNAMIC-QOV-OVERSAMPLE
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done DYNAMIC-QOV-OVERSAMPLE"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

