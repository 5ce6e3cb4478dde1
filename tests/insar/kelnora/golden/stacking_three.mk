###################################################################################
#      Dynamically Generated Makefile : DYNAMIC-QOV-STACKING 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start DYNAMIC-QOV-STACKING"
	echo "INFO  : start  : .........................................."
	rm -rf ERROR.start
	echo "0" > OK.start

OK.pcf_copy : OK.start
	touch ERROR.pcf_copy
	cp $(IQOV_PCF)/pcf.hasmerod PCF
	cp $(IQOV_PCF)/pcf.altavent PCF
	cp $(IQOV_PCF)/pcf.marlocet PCF
	cp $(IQOV_PCF)/pcf.quostra PCF
	cp $(IQOV_PCF)/pcf.nomabrel.master PCF
	cp $(IQOV_PCF)/pcf.pellidor.master PCF
	cp $(IQOV_PCF)/pcf.geocode.master PCF
	cp $(IQOV_PCF)/pcf.lumbrast.master PCF
	cp $(IQOV_PCF)/pcf.rimpolast PCF
	cp $(IQOV_PCF)/pcf.elvastro PCF
	cp $(IQOV_PCF)/pcf.volfrin.stack PCF
	cp $(IQOV_PCF)/pcf.penvarro.DYNAMIC-QOV-STACKING PCF
	rm -rf ERROR.pcf_copy
	echo "0" > OK.pcf_copy

OK.hasmerod : OK.pcf_copy
	$(IQOV_SCRIPTS)/hasmerod.csh \
	                               -pcf PCF/pcf.hasmerod \
	                               -lfn LOG/log.hasmerod

OK.altavent : OK.hasmerod
	$(IQOV_BIN)/altavent \
	                               -pcf PCF/pcf.altavent \
	                               -lfn LOG/log.altavent

OK.quostra : OK.altavent
	$(IQOV_BIN)/quostra \
	                               -pcf PCF/pcf.quostra \
	                               -lfn LOG/log.quostra

OK.marlocet : OK.quostra
	$(IQOV_BIN)/marlocet \
	                               -pcf PCF/pcf.marlocet \
	                               -lfn LOG/log.marlocet

OK.elvastro : OK.marlocet
	$(IQOV_BIN)/elvastro \
	                               -pcf PCF/pcf.elvastro \
	                               -lfn LOG/log.elvastro

OK.nomabrel.master : OK.elvastro
	$(IQOV_BIN)/nomabrel \
	                               -pid         nomabrel.master \
	                               -pcf PCF/pcf.nomabrel.master \
	                               -lfn LOG/log.nomabrel.master \
	                               -PATH_TO_CAL_POOLS $(IQOV_ETC)/antenna_calibration

OK.pellidor.master : OK.nomabrel.master
	$(IQOV_SCRIPTS)/pellidor.csh \
	                               -pid         pellidor.master \
	                               -pcf PCF/pcf.pellidor.master \
	                               -lfn LOG/log.pellidor.master

OK.geocode.master : OK.pellidor.master
	$(IQOV_BIN)/geocode \
	                               -pid         geocode.master \
	                               -pcf PCF/pcf.geocode.master \
	                               -lfn LOG/log.geocode.master

OK.lumbrast.master : OK.geocode.master
	$(IQOV_BIN)/lumbrast \
	                               -pid         lumbrast.master \
	                               -pcf PCF/pcf.lumbrast.master \
	                               -lfn LOG/log.lumbrast.master

OK.volfrin.stack : OK.lumbrast.master
	$(IQOV_BIN)/volfrin \
	                               -pid         volfrin.stack \
	                               -pcf PCF/pcf.volfrin.stack \
	                               -lfn LOG/log.volfrin.stack

OK.rimpolast : OK.volfrin.stack
	$(IQOV_SCRIPTS)/sarvenot.csh \
	                               -PROGRAM     rimpolast \
	                               -pcf PCF/pcf.rimpolast \
	                               -lfn LOG/log.rimpolast \
	                               -GSHHSBinary $(IQOV_ETC)/GSHHS_coastlines/gshhs_h.b

OK.QOV-MASTER-COREGISTER : OK.rimpolast
	touch ERROR.QOV-MASTER-COREGISTER 
	$(MAKE) -s -f MAKEFILES/QOV-MASTER-COREGISTER all 
	rm -rf ERROR.QOV-MASTER-COREGISTER 
	echo "0" > OK.QOV-MASTER-COREGISTER 

OK.QOV-MASTER-DELTAK : OK.QOV-MASTER-COREGISTER
	flag=`$(IQOV_BIN)/probinet insar_pool.pp perform_deltak_iono` || [ -r insar_pool.pp ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    touch ERROR.QOV-MASTER-DELTAK ; \
	fi ;
	flag=`$(IQOV_BIN)/probinet insar_pool.pp perform_deltak_iono` || [ -r insar_pool.pp ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    $(MAKE) -s -f MAKEFILES/QOV-MASTER-DELTAK all ; \
	fi ;
	flag=`$(IQOV_BIN)/probinet insar_pool.pp perform_deltak_iono` || [ -r insar_pool.pp ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    rm -rf ERROR.QOV-MASTER-DELTAK ; \
	fi ;
	echo "0" > OK.QOV-MASTER-DELTAK

OK.geodetic_corrections : OK.QOV-MASTER-DELTAK
	flag=`$(IQOV_BIN)/probinet insar_pool.pp perform_geodetic_corrections` || [ -r insar_pool.pp ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    touch ERROR.geodetic_corrections ; \
	fi ;
	flag=`$(IQOV_BIN)/probinet insar_pool.pp perform_geodetic_corrections` || [ -r insar_pool.pp ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    cd GEODETIC_CORRECTIONS && $(MAKE) -s -f MAKEFILES/QOV-MASTER-GECO all ; \
	fi ;
	flag=`$(IQOV_BIN)/probinet insar_pool.pp perform_geodetic_corrections` || [ -r insar_pool.pp ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    rm -rf ERROR.geodetic_corrections ; \
	fi ;
	echo "0" > OK.geodetic_corrections

OK.summaven.geodetic_corrections : OK.geodetic_corrections
	flag=`$(IQOV_BIN)/probinet insar_pool.pp perform_geodetic_corrections` || [ -r insar_pool.pp ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    $(IQOV_BIN)/summaven \
	                               -pid             summaven.geodetic_corrections \
	                               -lfn     LOG/log.summaven.geodetic_corrections \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    GEODETIC_CORRECTIONS/software.pp \
	                               -PREFIX          GEODETIC_CORRECTIONS/ \
	                               -ADD_PREFIX      yes ; \
	else \
	    echo "0" > OK.summaven.geodetic_corrections ; \
	fi ;

OK.STACKING_s1 : OK.summaven.geodetic_corrections
	touch ERROR.STACKING_s1
	cd STACKING_s1;  $(MAKE) -s -f MAKEFILES/QOV-STACKING all
	rm -rf ERROR.STACKING_s1
	echo "0" > OK.STACKING_s1

OK.STACKING_s2 : OK.summaven.geodetic_corrections
	touch ERROR.STACKING_s2
	cd STACKING_s2;  $(MAKE) -s -f MAKEFILES/QOV-STACKING all
	rm -rf ERROR.STACKING_s2
	echo "0" > OK.STACKING_s2

OK.STACKING_s3 : OK.summaven.geodetic_corrections
	touch ERROR.STACKING_s3
	cd STACKING_s3;  $(MAKE) -s -f MAKEFILES/QOV-STACKING all
	rm -rf ERROR.STACKING_s3
	echo "0" > OK.STACKING_s3

OK.join : \
	OK.STACKING_s1\
	OK.STACKING_s2\
	OK.STACKING_s3
	echo "0" > OK.join

OK.summaven.STACKING_s1 : OK.join
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.STACKING_s1 \
	                               -lfn     LOG/log.summaven.STACKING_s1 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    STACKING_s1/software.pp \
	                               -PREFIX          STACKING_s1/ \
	                               -ADD_PREFIX      yes

OK.summaven.STACKING_s2 : OK.summaven.STACKING_s1
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.STACKING_s2 \
	                               -lfn     LOG/log.summaven.STACKING_s2 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    STACKING_s2/software.pp \
	                               -PREFIX          STACKING_s2/ \
	                               -ADD_PREFIX      yes

OK.summaven.STACKING_s3 : OK.summaven.STACKING_s2
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.STACKING_s3 \
	                               -lfn     LOG/log.summaven.STACKING_s3 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    STACKING_s3/software.pp \
	                               -PREFIX          STACKING_s3/ \
	                               -ADD_PREFIX      yes

OK.pack_pool : OK.summaven.STACKING_s3
	touch      ERROR.pack_pool
	ln    -s   ../insar_pool.pp DATA/insar_pool.pp
	rm    -rf  ERROR.pack_pool
	echo "0" > OK.pack_pool

OK.penvarro.DYNAMIC-QOV-STACKING : OK.pack_pool
	$(IQOV_SCRIPTS)/penvarro.csh -pcf PCF/pcf.penvarro.DYNAMIC-QOV-STACKING -pid penvarro.DYNAMIC-QOV-STACKING -lfn LOG/log.penvarro.DYNAMIC-QOV-STACKING

OK.finish : OK.penvarro.DYNAMIC-QOV-STACKING
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done DYNAMIC-QOV-STACKING"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

