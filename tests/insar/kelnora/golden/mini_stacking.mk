###################################################################################
#      Dynamically Generated Makefile : DYNAMIC-QOV-MINI-STACKING 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start DYNAMIC-QOV-MINI-STACKING"
	echo "INFO  : start  : .........................................."
	rm -rf ERROR.start
	echo "0" > OK.start

OK.pcf_copy : OK.start
	touch ERROR.pcf_copy
	cp $(IQOV_PCF)/pcf.tollibrae PCF
	cp $(IQOV_PCF)/pcf.kelnora.stacking PCF
	cp $(IQOV_PCF)/pcf.penvarro.DYNAMIC-QOV-MINI-STACKING PCF
	rm -rf ERROR.pcf_copy
	echo "0" > OK.pcf_copy

OK.tollibrae : OK.pcf_copy
	$(IQOV_SCRIPTS)/tollibrae.csh -pcf PCF/pcf.tollibrae -lfn LOG/log.tollibrae

OK.kelnora.MINI_STACKING_A : OK.tollibrae
	$(IQOV_BIN)/kelnora -pcf PCF/pcf.kelnora.stacking -lfn LOG/log.kelnora -BASE_DIRECTORY MINI_STACKING_A -PPOOL MINI_STACKING_A/insar_pool.pp -pid kelnora.MINI_STACKING_A 

OK.kelnora.MINI_STACKING_B : OK.kelnora.MINI_STACKING_A
	$(IQOV_BIN)/kelnora -pcf PCF/pcf.kelnora.stacking -lfn LOG/log.kelnora -BASE_DIRECTORY MINI_STACKING_B -PPOOL MINI_STACKING_B/insar_pool.pp -pid kelnora.MINI_STACKING_B 

OK.MINI_STACKING_A : OK.kelnora.MINI_STACKING_B
	touch ERROR.MINI_STACKING_A
	cd MINI_STACKING_A;  $(MAKE) -s -f MAKEFILES/DYNAMIC-QOV-STACKING all
	rm -rf ERROR.MINI_STACKING_A
	echo "0" > OK.MINI_STACKING_A

OK.MINI_STACKING_B : OK.kelnora.MINI_STACKING_B
	touch ERROR.MINI_STACKING_B
	cd MINI_STACKING_B;  $(MAKE) -s -f MAKEFILES/DYNAMIC-QOV-STACKING all
	rm -rf ERROR.MINI_STACKING_B
	echo "0" > OK.MINI_STACKING_B

OK.join : \
	OK.MINI_STACKING_A\
	OK.MINI_STACKING_B
	echo "0" > OK.join

OK.summaven.MINI_STACKING_A : OK.join
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.MINI_STACKING_A \
	                               -lfn     LOG/log.summaven.MINI_STACKING_A \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    MINI_STACKING_A/software.pp \
	                               -PREFIX          MINI_STACKING_A/ \
	                               -ADD_PREFIX      yes

OK.summaven.MINI_STACKING_B : OK.summaven.MINI_STACKING_A
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.MINI_STACKING_B \
	                               -lfn     LOG/log.summaven.MINI_STACKING_B \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    MINI_STACKING_B/software.pp \
	                               -PREFIX          MINI_STACKING_B/ \
	                               -ADD_PREFIX      yes

OK.penvarro.DYNAMIC-QOV-MINI-STACKING : OK.summaven.MINI_STACKING_B
	$(IQOV_SCRIPTS)/penvarro.csh -pcf PCF/pcf.penvarro.DYNAMIC-QOV-MINI-STACKING -pid penvarro.DYNAMIC-QOV-MINI-STACKING -lfn LOG/log.penvarro.DYNAMIC-QOV-MINI-STACKING

OK.finish : OK.penvarro.DYNAMIC-QOV-MINI-STACKING
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done DYNAMIC-QOV-MINI-STACKING"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

