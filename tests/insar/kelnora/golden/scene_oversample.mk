###################################################################################
#      Dynamically Generated Makefile : SCENE-QOV-OVERSAMPLE 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start SCENE-QOV-OVERSAMPLE"
	echo "INFO  : start  : .........................................."
	rm -rf ERROR.start
	echo "0" > OK.start

OK.pcf_copy : OK.start
	touch ERROR.pcf_copy
	cp $(IQOV_PCF)/pcf.garrovel.oversample PCF
	cp $(IQOV_PCF)/pcf.penvarro.SCENE-QOV-OVERSAMPLE PCF
	rm -rf ERROR.pcf_copy
	echo "0" > OK.pcf_copy

OK.OVERSAMPLE_s1_IW1 : OK.pcf_copy
	touch ERROR.OVERSAMPLE_s1_IW1
	cd OVERSAMPLE_s1_IW1;  $(MAKE) -s -f MAKEFILES/QOV-OVERSAMPLE-BM all
	rm -rf ERROR.OVERSAMPLE_s1_IW1
	echo "0" > OK.OVERSAMPLE_s1_IW1

OK.OVERSAMPLE_s1_IW2 : OK.pcf_copy
	touch ERROR.OVERSAMPLE_s1_IW2
	cd OVERSAMPLE_s1_IW2;  $(MAKE) -s -f MAKEFILES/QOV-OVERSAMPLE-BM all
	rm -rf ERROR.OVERSAMPLE_s1_IW2
	echo "0" > OK.OVERSAMPLE_s1_IW2

OK.join : \
	OK.OVERSAMPLE_s1_IW1\
	OK.OVERSAMPLE_s1_IW2
	echo "0" > OK.join

OK.summaven.OVERSAMPLE_s1_IW1 : OK.join
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.OVERSAMPLE_s1_IW1 \
	                               -lfn     LOG/log.summaven.OVERSAMPLE_s1_IW1 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    OVERSAMPLE_s1_IW1/software.pp \
	                               -PREFIX          OVERSAMPLE_s1_IW1/ \
	                               -ADD_PREFIX      yes

OK.summaven.OVERSAMPLE_s1_IW2 : OK.summaven.OVERSAMPLE_s1_IW1
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.OVERSAMPLE_s1_IW2 \
	                               -lfn     LOG/log.summaven.OVERSAMPLE_s1_IW2 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    OVERSAMPLE_s1_IW2/software.pp \
	                               -PREFIX          OVERSAMPLE_s1_IW2/ \
	                               -ADD_PREFIX      yes

OK.garrovel.oversample : OK.summaven.OVERSAMPLE_s1_IW2
	cp INPUT/ppool_1.dat DATA/ppool_1.dat
	$(IQOV_BIN)/garrovel  \
	                               -pid         garrovel.oversample \
	                               -pcf PCF/pcf.garrovel.oversample \
	                               -lfn LOG/log.garrovel.oversample

OK.penvarro.SCENE-QOV-OVERSAMPLE : OK.garrovel.oversample
	$(IQOV_SCRIPTS)/penvarro.csh \
	                               -pid         penvarro.SCENE-QOV-OVERSAMPLE \
	                               -pcf PCF/pcf.penvarro.SCENE-QOV-OVERSAMPLE \
	                               -lfn LOG/log.penvarro.SCENE-QOV-OVERSAMPLE

OK.finish : OK.penvarro.SCENE-QOV-OVERSAMPLE
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done SCENE-QOV-OVERSAMPLE"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

