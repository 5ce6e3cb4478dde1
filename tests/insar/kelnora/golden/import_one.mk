###################################################################################
#      Dynamically Generated Makefile : DYNAMIC-QOV-IMPORT 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start DYNAMIC-QOV-IMPORT"
	echo "INFO  : start  : .........................................."
	rm -rf ERROR.start
	echo "0" > OK.start

OK.pcf_copy : OK.start
	touch ERROR.pcf_copy
	cp $(IQOV_PCF)/pcf.penvarro.DYNAMIC-QOV-IMPORT PCF
	rm -rf ERROR.pcf_copy
	echo "0" > OK.pcf_copy

OK.IMPORT_a : OK.pcf_copy
	touch ERROR.IMPORT_a
	cd IMPORT_a;  $(MAKE) -s -f MAKEFILES/QOV-IMPORT all
	rm -rf ERROR.IMPORT_a
	echo "0" > OK.IMPORT_a

OK.join : \
	OK.IMPORT_a
	echo "0" > OK.join

OK.summaven.IMPORT_a : OK.join
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.IMPORT_a \
	                               -lfn     LOG/log.summaven.IMPORT_a \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    IMPORT_a/software.pp \
	                               -PREFIX          IMPORT_a/ \
	                               -ADD_PREFIX      yes

OK.penvarro.DYNAMIC-QOV-IMPORT : OK.summaven.IMPORT_a
	$(IQOV_SCRIPTS)/penvarro.csh -pcf PCF/pcf.penvarro.DYNAMIC-QOV-IMPORT -pid penvarro.DYNAMIC-QOV-IMPORT -lfn LOG/log.penvarro.DYNAMIC-QOV-IMPORT

OK.finish : OK.penvarro.DYNAMIC-QOV-IMPORT
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done DYNAMIC-QOV-IMPORT"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

