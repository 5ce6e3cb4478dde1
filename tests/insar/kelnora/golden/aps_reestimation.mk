###################################################################################
#      Dynamically Generated Makefile : DYNAMIC-QOV-APS-REESTIMATION 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start DYNAMIC-QOV-APS-REESTIMATION"
	echo "INFO  : start  : .........................................."
	rm -rf ERROR.start
	echo "0" > OK.start

OK.pcf_copy : OK.start
	touch ERROR.pcf_copy
	cp $(IQOV_PCF)/pcf.dolvatri.DYNAMIC-QOV-APS-REESTIMATION \
	   $(IQOV_PCF)/pcf.ostrivel.DYNAMIC-QOV-APS-REESTIMATION \
	   PCF
	rm -rf ERROR.pcf_copy
	echo "0" > OK.pcf_copy

OK.dolvatri.DYNAMIC-QOV-APS-REESTIMATION : OK.pcf_copy
	$(IQOV_SCRIPTS)/dolvatri.csh \
	                               -pid dolvatri.DYNAMIC-QOV-APS-REESTIMATION \
	                               -pcf PCF/pcf.dolvatri.DYNAMIC-QOV-APS-REESTIMATION \
	                               -lfn LOG/log.dolvatri.DYNAMIC-QOV-APS-REESTIMATION

OK.APS_REESTIMATION_c1 : OK.dolvatri.DYNAMIC-QOV-APS-REESTIMATION
	touch ERROR.APS_REESTIMATION_c1
	cd APS_REESTIMATION_c1;  $(MAKE) -s -f MAKEFILES/QOV-APS-REESTIMATION all
	rm -rf ERROR.APS_REESTIMATION_c1
	echo "0" > OK.APS_REESTIMATION_c1

OK.join : \
	OK.APS_REESTIMATION_c1
	echo "0" > OK.join

OK.summaven.APS_REESTIMATION_c1 : OK.join
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.APS_REESTIMATION_c1 \
	                               -lfn     LOG/log.summaven.APS_REESTIMATION_c1 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    APS_REESTIMATION_c1/software.pp \
	                               -PREFIX          APS_REESTIMATION_c1/ \
	                               -ADD_PREFIX      yes

OK.ostrivel.DYNAMIC-QOV-APS-REESTIMATION : OK.summaven.APS_REESTIMATION_c1
	$(IQOV_SCRIPTS)/ostrivel.csh \
	                               -pid ostrivel.DYNAMIC-QOV-APS-REESTIMATION \
	                               -pcf PCF/pcf.ostrivel.DYNAMIC-QOV-APS-REESTIMATION \
	                               -lfn LOG/log.ostrivel.DYNAMIC-QOV-APS-REESTIMATION

OK.finish : OK.ostrivel.DYNAMIC-QOV-APS-REESTIMATION
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done DYNAMIC-QOV-APS-REESTIMATION"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

