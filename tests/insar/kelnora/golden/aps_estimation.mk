###################################################################################
#      Dynamically Generated Makefile : DYNAMIC-QOV-APS-ESTIMATION 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start DYNAMIC-QOV-APS-ESTIMATION"
	echo "INFO  : start  : .........................................."
	rm -rf ERROR.start
	echo "0" > OK.start

OK.pcf_copy : OK.start
	touch ERROR.pcf_copy
	cp $(IQOV_PCF)/pcf.dolvatri.DYNAMIC-QOV-APS-ESTIMATION \
	   $(IQOV_PCF)/pcf.ostrivel.DYNAMIC-QOV-APS-ESTIMATION \
	   PCF
	rm -rf ERROR.pcf_copy
	echo "0" > OK.pcf_copy

OK.dolvatri.DYNAMIC-QOV-APS-ESTIMATION : OK.pcf_copy
	$(IQOV_SCRIPTS)/dolvatri.csh \
	                               -pid dolvatri.DYNAMIC-QOV-APS-ESTIMATION \
	                               -pcf PCF/pcf.dolvatri.DYNAMIC-QOV-APS-ESTIMATION \
	                               -lfn LOG/log.dolvatri.DYNAMIC-QOV-APS-ESTIMATION

OK.APS_ESTIMATION_c1 : OK.dolvatri.DYNAMIC-QOV-APS-ESTIMATION
	touch ERROR.APS_ESTIMATION_c1
	cd APS_ESTIMATION_c1;  $(MAKE) -s -f MAKEFILES/QOV-APS-ESTIMATION all
	rm -rf ERROR.APS_ESTIMATION_c1
	echo "0" > OK.APS_ESTIMATION_c1

OK.APS_ESTIMATION_c2 : OK.dolvatri.DYNAMIC-QOV-APS-ESTIMATION
	touch ERROR.APS_ESTIMATION_c2
	cd APS_ESTIMATION_c2;  $(MAKE) -s -f MAKEFILES/QOV-APS-ESTIMATION all
	rm -rf ERROR.APS_ESTIMATION_c2
	echo "0" > OK.APS_ESTIMATION_c2

OK.join : \
	OK.APS_ESTIMATION_c1\
	OK.APS_ESTIMATION_c2
	echo "0" > OK.join

OK.summaven.APS_ESTIMATION_c1 : OK.join
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.APS_ESTIMATION_c1 \
	                               -lfn     LOG/log.summaven.APS_ESTIMATION_c1 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    APS_ESTIMATION_c1/software.pp \
	                               -PREFIX          APS_ESTIMATION_c1/ \
	                               -ADD_PREFIX      yes

OK.summaven.APS_ESTIMATION_c2 : OK.summaven.APS_ESTIMATION_c1
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.APS_ESTIMATION_c2 \
	                               -lfn     LOG/log.summaven.APS_ESTIMATION_c2 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    APS_ESTIMATION_c2/software.pp \
	                               -PREFIX          APS_ESTIMATION_c2/ \
	                               -ADD_PREFIX      yes

OK.ostrivel.DYNAMIC-QOV-APS-ESTIMATION : OK.summaven.APS_ESTIMATION_c2
	$(IQOV_SCRIPTS)/ostrivel.csh \
	                               -pid ostrivel.DYNAMIC-QOV-APS-ESTIMATION \
	                               -pcf PCF/pcf.ostrivel.DYNAMIC-QOV-APS-ESTIMATION \
	                               -lfn LOG/log.ostrivel.DYNAMIC-QOV-APS-ESTIMATION

OK.finish : OK.ostrivel.DYNAMIC-QOV-APS-ESTIMATION
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done DYNAMIC-QOV-APS-ESTIMATION"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

