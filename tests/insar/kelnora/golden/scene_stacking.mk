###################################################################################
#      Dynamically Generated Makefile : SCENE-QOV-STACKING 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start SCENE-QOV-STACKING"
	echo "INFO  : start  : .........................................."
	rm -rf ERROR.start
	echo "0" > OK.start

OK.pcf_copy : OK.start
	touch ERROR.pcf_copy
	cp $(IQOV_PCF)/pcf.mervalone PCF
	cp $(IQOV_PCF)/pcf.ulmastine PCF
	cp $(IQOV_PCF)/pcf.volfrin.scene PCF
	cp $(IQOV_PCF)/pcf.tuvrendal.scene PCF
	cp $(IQOV_PCF)/pcf.barnico PCF
	cp $(IQOV_PCF)/pcf.zendrafo PCF
	cp $(IQOV_PCF)/pcf.nomabrel.scene_slave PCF
	cp $(IQOV_PCF)/pcf.tricolva PCF
	cp $(IQOV_PCF)/pcf.geocode.stacking PCF
	cp $(IQOV_PCF)/pcf.velumbra PCF
	cp $(IQOV_PCF)/pcf.lumbrast.coher PCF
	cp $(IQOV_PCF)/pcf.lumbrast.phase PCF
	cp $(IQOV_PCF)/pcf.lumbrast.dcoher PCF
	cp $(IQOV_PCF)/pcf.lumbrast.dphase PCF
	cp $(IQOV_PCF)/pcf.lumbrast.slave PCF
	cp $(IQOV_PCF)/pcf.lumbrast.coh_ampl PCF
	cp $(IQOV_PCF)/pcf.lumbrast.ampl_change PCF
	cp $(IQOV_PCF)/pcf.penvarro.SCENE-QOV-STACKING PCF
	rm -rf ERROR.pcf_copy
	echo "0" > OK.pcf_copy

OK.mervalone : OK.pcf_copy
	$(IQOV_SCRIPTS)/mervalone.csh \
	                               -pcf PCF/pcf.mervalone \
	                               -lfn LOG/log.mervalone

OK.geodetic_corrections : OK.mervalone
	flag=`$(IQOV_BIN)/probinet DATA/ppool.dat perform_geodetic_corrections` || [ -r DATA/ppool.dat ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    touch ERROR.geodetic_corrections ; \
	fi ;
	flag=`$(IQOV_BIN)/probinet DATA/ppool.dat perform_geodetic_corrections` || [ -r DATA/ppool.dat ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    cd GEODETIC_CORRECTIONS && $(MAKE) -s -f MAKEFILES/QOV-GECO all ; \
	fi ;
	flag=`$(IQOV_BIN)/probinet DATA/ppool.dat perform_geodetic_corrections` || [ -r DATA/ppool.dat ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    rm -rf ERROR.geodetic_corrections ; \
	fi ;
	echo "0" > OK.geodetic_corrections

OK.summaven.geodetic_corrections : OK.geodetic_corrections
	flag=`$(IQOV_BIN)/probinet DATA/ppool.dat perform_geodetic_corrections` || [ -r DATA/ppool.dat ] || exit 1 ; \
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

OK.STACKING_s1_IW1_coreg_est : OK.summaven.geodetic_corrections
	touch ERROR.STACKING_s1_IW1_coreg_est
	cd STACKING_s1_IW1;  $(MAKE) -s -f MAKEFILES/QOV-STACKING-BM OK.coregister_estimation
	rm -rf ERROR.STACKING_s1_IW1_coreg_est
	echo "0" > OK.STACKING_s1_IW1_coreg_est

OK.STACKING_s1_IW2_coreg_est : OK.summaven.geodetic_corrections
	touch ERROR.STACKING_s1_IW2_coreg_est
	cd STACKING_s1_IW2;  $(MAKE) -s -f MAKEFILES/QOV-STACKING-BM OK.coregister_estimation
	rm -rf ERROR.STACKING_s1_IW2_coreg_est
	echo "0" > OK.STACKING_s1_IW2_coreg_est

OK.STACKING_s1_IW3_coreg_est : OK.summaven.geodetic_corrections
	touch ERROR.STACKING_s1_IW3_coreg_est
	cd STACKING_s1_IW3;  $(MAKE) -s -f MAKEFILES/QOV-STACKING-BM OK.coregister_estimation
	rm -rf ERROR.STACKING_s1_IW3_coreg_est
	echo "0" > OK.STACKING_s1_IW3_coreg_est

OK.join_coreg_est : \
	OK.STACKING_s1_IW1_coreg_est\
	OK.STACKING_s1_IW2_coreg_est\
	OK.STACKING_s1_IW3_coreg_est
	echo "0" > OK.join_coreg_est

OK.summaven.STACKING_s1_IW1_coreg_est : OK.join_coreg_est
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.STACKING_s1_IW1_coreg_est \
	                               -lfn     LOG/log.summaven.STACKING_s1_IW1_coreg_est \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    STACKING_s1_IW1/software.pp \
	                               -PREFIX          STACKING_s1_IW1/ \
	                               -ADD_PREFIX      yes

OK.summaven.STACKING_s1_IW2_coreg_est : OK.summaven.STACKING_s1_IW1_coreg_est
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.STACKING_s1_IW2_coreg_est \
	                               -lfn     LOG/log.summaven.STACKING_s1_IW2_coreg_est \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    STACKING_s1_IW2/software.pp \
	                               -PREFIX          STACKING_s1_IW2/ \
	                               -ADD_PREFIX      yes

OK.summaven.STACKING_s1_IW3_coreg_est : OK.summaven.STACKING_s1_IW2_coreg_est
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.STACKING_s1_IW3_coreg_est \
	                               -lfn     LOG/log.summaven.STACKING_s1_IW3_coreg_est \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    STACKING_s1_IW3/software.pp \
	                               -PREFIX          STACKING_s1_IW3/ \
	                               -ADD_PREFIX      yes

OK.ulmastine : OK.summaven.STACKING_s1_IW3_coreg_est
	$(IQOV_SCRIPTS)/sarvenot.csh \
	                               -PROGRAM     ulmastine \
	                               -pcf PCF/pcf.ulmastine \
	                               -lfn LOG/log.ulmastine

OK.STACKING_s1_IW1 : OK.ulmastine
	touch ERROR.STACKING_s1_IW1
	cd STACKING_s1_IW1;  $(MAKE) -s -f MAKEFILES/QOV-STACKING-BM all
	rm -rf ERROR.STACKING_s1_IW1
	echo "0" > OK.STACKING_s1_IW1

OK.STACKING_s1_IW2 : OK.ulmastine
	touch ERROR.STACKING_s1_IW2
	cd STACKING_s1_IW2;  $(MAKE) -s -f MAKEFILES/QOV-STACKING-BM all
	rm -rf ERROR.STACKING_s1_IW2
	echo "0" > OK.STACKING_s1_IW2

OK.STACKING_s1_IW3 : OK.ulmastine
	touch ERROR.STACKING_s1_IW3
	cd STACKING_s1_IW3;  $(MAKE) -s -f MAKEFILES/QOV-STACKING-BM all
	rm -rf ERROR.STACKING_s1_IW3
	echo "0" > OK.STACKING_s1_IW3

OK.join : \
	OK.STACKING_s1_IW1\
	OK.STACKING_s1_IW2\
	OK.STACKING_s1_IW3
	echo "0" > OK.join

OK.summaven.STACKING_s1_IW1 : OK.join
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.STACKING_s1_IW1 \
	                               -lfn     LOG/log.summaven.STACKING_s1_IW1 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    STACKING_s1_IW1/software.pp \
	                               -PREFIX          STACKING_s1_IW1/ \
	                               -ADD_PREFIX      yes

OK.summaven.STACKING_s1_IW2 : OK.summaven.STACKING_s1_IW1
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.STACKING_s1_IW2 \
	                               -lfn     LOG/log.summaven.STACKING_s1_IW2 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    STACKING_s1_IW2/software.pp \
	                               -PREFIX          STACKING_s1_IW2/ \
	                               -ADD_PREFIX      yes

OK.summaven.STACKING_s1_IW3 : OK.summaven.STACKING_s1_IW2
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.STACKING_s1_IW3 \
	                               -lfn     LOG/log.summaven.STACKING_s1_IW3 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    STACKING_s1_IW3/software.pp \
	                               -PREFIX          STACKING_s1_IW3/ \
	                               -ADD_PREFIX      yes

OK.volfrin.scene : OK.summaven.STACKING_s1_IW3
	$(IQOV_BIN)/volfrin \
	                               -pid         volfrin.scene \
	                               -pcf PCF/pcf.volfrin.scene \
	                               -lfn LOG/log.volfrin.scene 

OK.tuvrendal.scene : OK.volfrin.scene 
	echo "0" > ERROR.tuvrendal.scene 
	if [ -L DATA/simu_phase.flt ]; then \
	    rm DATA/simu_phase.flt; \
	fi ; \
	if [ -f OPTION.do_geodetic_corrections ] ; then \
	    $(IQOV_BIN)/tuvrendal \
	                               -pid         tuvrendal.scene \
	                               -pcf PCF/pcf.tuvrendal.scene \
	                               -lfn LOG/log.tuvrendal.scene && \
	    ln -s simu_phase.tuvrendal.flt DATA/simu_phase.flt ; \
	else \
	    ln -s simu_phase.volfrin.flt DATA/simu_phase.flt && \
	    rm -rf    ERROR.tuvrendal.scene && \
	    echo "0" > OK.tuvrendal.scene ; \
	fi ; 

OK.barnico : OK.tuvrendal.scene
	$(IQOV_BIN)/barnico \
	                               -pcf PCF/pcf.barnico \
	                               -lfn LOG/log.barnico

OK.zendrafo : OK.barnico
	$(IQOV_BIN)/zendrafo \
	                               -pcf PCF/pcf.zendrafo \
	                               -lfn LOG/log.zendrafo \
	                               -FFTW_WISDOM_FILE $(IQOV_FFTW_WISDOM) 
	rm -f DATA/raw_interferogram.fcplx
	rm -f DATA/AMPL_MASTER.flt

OK.DELTAK : OK.zendrafo
	flag=`$(IQOV_BIN)/probinet DATA/ppool.dat perform_deltak_iono` || [ -r DATA/ppool.dat ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    touch ERROR.DELTAK ; \
	fi ;
	flag=`$(IQOV_BIN)/probinet DATA/ppool.dat perform_deltak_iono` || [ -r DATA/ppool.dat ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    cd DELTAK && $(MAKE) -s -f MAKEFILES/SCENE-QOV-DELTAK all ; \
	fi ;
	flag=`$(IQOV_BIN)/probinet DATA/ppool.dat perform_deltak_iono` || [ -r DATA/ppool.dat ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    rm -rf ERROR.DELTAK ; \
	fi ;
	echo "0" > OK.DELTAK

OK.summaven.DELTAK : OK.DELTAK
	flag=`$(IQOV_BIN)/probinet DATA/ppool.dat perform_deltak_iono` || [ -r DATA/ppool.dat ] || exit 1 ; \
	if [ "$$flag" = 0 ] ; then \
	    $(IQOV_BIN)/summaven \
	                               -pid             summaven.DELTAK \
	                               -lfn     LOG/log.summaven.DELTAK \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    DELTAK/software.pp \
	                               -PREFIX          DELTAK/ \
	                               -ADD_PREFIX      yes ; \
	else \
	    echo "0" > OK.summaven.DELTAK ; \
	fi ;

OK.nomabrel.scene_slave : OK.zendrafo
	$(IQOV_BIN)/nomabrel \
	                               -pid         nomabrel.scene_slave \
	                               -pcf PCF/pcf.nomabrel.scene_slave \
	                               -lfn LOG/log.nomabrel.scene_slave \
	                               -PATH_TO_CAL_POOLS $(IQOV_ETC)/antenna_calibration

OK.tricolva : OK.nomabrel.scene_slave
	$(IQOV_BIN)/tricolva \
	                               -pcf PCF/pcf.tricolva \
	                               -lfn LOG/log.tricolva

OK.geocode.stacking : OK.tricolva
	$(IQOV_BIN)/geocode             -pid         geocode.stacking \
	                                -pcf PCF/pcf.geocode.stacking \
	                                -lfn LOG/log.geocode.stacking
	rm -f DATA/GEO_PHASE.ras_cos
	rm -f DATA/GEO_PHASE.ras_sin
	rm -f DATA/GEO_DPHASE.ras_cos
	rm -f DATA/GEO_DPHASE.ras_sin
	rm -f DATA/GEO_AMPL_CHANGE.ras_blue
	rm -f DATA/GEO_AMPL_CHANGE.ras_green
	rm -f DATA/GEO_AMPL_CHANGE.ras_red
	rm -f DATA/GEO_COH_AMPL.ras_blue
	rm -f DATA/GEO_COH_AMPL.ras_green
	rm -f DATA/GEO_COH_AMPL.ras_red

OK.velumbra : OK.geocode.stacking
	$(IQOV_BIN)/velumbra       -pid         velumbra \
	                                -pcf PCF/pcf.velumbra \
	                                -lfn LOG/log.velumbra

OK.lumbrast.coher : OK.velumbra
	$(IQOV_BIN)/lumbrast         -pid         lumbrast.coher \
	                                -pcf PCF/pcf.lumbrast.coher \
	                                -lfn LOG/log.lumbrast.coher

OK.lumbrast.phase : OK.lumbrast.coher
	$(IQOV_BIN)/lumbrast         -pid         lumbrast.phase \
	                                -pcf PCF/pcf.lumbrast.phase \
	                                -lfn LOG/log.lumbrast.phase

OK.lumbrast.dcoher : OK.lumbrast.phase
	$(IQOV_BIN)/lumbrast         -pid         lumbrast.dcoher \
	                                -pcf PCF/pcf.lumbrast.dcoher \
	                                -lfn LOG/log.lumbrast.dcoher

OK.lumbrast.dphase : OK.lumbrast.dcoher 
	$(IQOV_BIN)/lumbrast         -pid         lumbrast.dphase \
	                                -pcf PCF/pcf.lumbrast.dphase \
	                                -lfn LOG/log.lumbrast.dphase

OK.lumbrast.slave : OK.lumbrast.dphase 
	$(IQOV_BIN)/lumbrast         -pid         lumbrast.slave \
	                                -pcf PCF/pcf.lumbrast.slave \
	                                -lfn LOG/log.lumbrast.slave

OK.lumbrast.coh_ampl : OK.lumbrast.slave 
	$(IQOV_BIN)/lumbrast         -pid         lumbrast.coh_ampl \
	                                -pcf PCF/pcf.lumbrast.coh_ampl \
	                                -lfn LOG/log.lumbrast.coh_ampl

OK.lumbrast.ampl_change : OK.lumbrast.coh_ampl 
	$(IQOV_BIN)/lumbrast         -pid         lumbrast.ampl_change \
	                                -pcf PCF/pcf.lumbrast.ampl_change \
	                                -lfn LOG/log.lumbrast.ampl_change

OK.pack_slave : OK.lumbrast.ampl_change
	touch   ERROR.pack_slave
	rm -rf  DATA/SLAVE
	ln -s   ../INPUT/SLAVE DATA/SLAVE
	rm -rf  ERROR.pack_slave
	touch   OK.pack_slave

OK.auto_cleanup : OK.pack_slave 
	touch ERROR.auto_cleanup 
	-if [ $${IQOV_AUTO_CLEANUP-no} = yes ] ; then \
	   #### Non-Used Phase Simulation ####; \
	   if [ -f OPTION.do_geodetic_corrections ] ; then \
	      rm DATA/simu_phase.volfrin.flt ; \
	   fi ; \
	   #### Full Resolution Slave Mosaick ####; \
	   rm DATA/AMPL_SLAVE.flt; \
	   rm DATA/MASK_MOSAICK.byte; \
	fi ;
	rm -rf ERROR.auto_cleanup
	echo "0" > OK.auto_cleanup

OK.penvarro.SCENE-QOV-STACKING : OK.auto_cleanup
	$(IQOV_SCRIPTS)/penvarro.csh \
	                               -pid         penvarro.SCENE-QOV-STACKING \
	                               -pcf PCF/pcf.penvarro.SCENE-QOV-STACKING \
	                               -lfn LOG/log.penvarro.SCENE-QOV-STACKING

OK.finish : OK.penvarro.SCENE-QOV-STACKING
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done SCENE-QOV-STACKING"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

