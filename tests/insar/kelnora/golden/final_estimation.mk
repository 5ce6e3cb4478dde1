###################################################################################
#      Dynamically Generated Makefile : DYNAMIC-QOV-FINAL-ESTIMATION 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start DYNAMIC-QOV-FINAL-ESTIMATION"
	echo "INFO  : start  : .........................................."
	rm -rf ERROR.start
	echo "0" > OK.start

OK.pcf_copy : OK.start
	touch ERROR.pcf_copy
	cp $(IQOV_PCF)/pcf.dolvatri.DYNAMIC-QOV-FINAL-ESTIMATION \
	   $(IQOV_PCF)/pcf.ostrivel.DYNAMIC-QOV-FINAL-ESTIMATION \
	   PCF
	rm -rf ERROR.pcf_copy
	echo "0" > OK.pcf_copy

OK.dolvatri.DYNAMIC-QOV-FINAL-ESTIMATION : OK.pcf_copy
	$(IQOV_SCRIPTS)/dolvatri.csh \
	                               -pid dolvatri.DYNAMIC-QOV-FINAL-ESTIMATION \
	                               -pcf PCF/pcf.dolvatri.DYNAMIC-QOV-FINAL-ESTIMATION \
	                               -lfn LOG/log.dolvatri.DYNAMIC-QOV-FINAL-ESTIMATION

OK.FINAL_ESTIMATION_c1 : OK.dolvatri.DYNAMIC-QOV-FINAL-ESTIMATION
	touch ERROR.FINAL_ESTIMATION_c1
	cd FINAL_ESTIMATION_c1;  $(MAKE) -s -f MAKEFILES/QOV-FINAL-ESTIMATION all
	rm -rf ERROR.FINAL_ESTIMATION_c1
	echo "0" > OK.FINAL_ESTIMATION_c1

OK.join : \
	OK.FINAL_ESTIMATION_c1
	echo "0" > OK.join

OK.summaven.FINAL_ESTIMATION_c1 : OK.join
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.FINAL_ESTIMATION_c1 \
	                               -lfn     LOG/log.summaven.FINAL_ESTIMATION_c1 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    FINAL_ESTIMATION_c1/software.pp \
	                               -PREFIX          FINAL_ESTIMATION_c1/ \
	                               -ADD_PREFIX      yes

OK.ostrivel.DYNAMIC-QOV-FINAL-ESTIMATION : OK.summaven.FINAL_ESTIMATION_c1
	$(IQOV_SCRIPTS)/ostrivel.csh \
	                               -pid ostrivel.DYNAMIC-QOV-FINAL-ESTIMATION \
	                               -pcf PCF/pcf.ostrivel.DYNAMIC-QOV-FINAL-ESTIMATION \
	                               -lfn LOG/log.ostrivel.DYNAMIC-QOV-FINAL-ESTIMATION

OK.finish : OK.ostrivel.DYNAMIC-QOV-FINAL-ESTIMATION
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done DYNAMIC-QOV-FINAL-ESTIMATION"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

