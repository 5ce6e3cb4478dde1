###################################################################################
#      Dynamically Generated Makefile : SCENE-QOV-PSEUDO-STACKING 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start SCENE-QOV-PSEUDO-STACKING"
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
	cp $(IQOV_PCF)/pcf.penvarro.SCENE-QOV-PSEUDO-STACKING PCF
	rm -rf ERROR.pcf_copy
	echo "0" > OK.pcf_copy

OK.mervalone : OK.pcf_copy
	$(IQOV_SCRIPTS)/mervalone.csh \
	                               -pcf PCF/pcf.mervalone \
	                               -lfn LOG/log.mervalone

OK.PSEUDO_STACKING_s1_IW1 : OK.mervalone
	touch ERROR.PSEUDO_STACKING_s1_IW1
	cd PSEUDO_STACKING_s1_IW1;  $(MAKE) -s -f MAKEFILES/QOV-PSEUDO-STACKING-BM all
	rm -rf ERROR.PSEUDO_STACKING_s1_IW1
	echo "0" > OK.PSEUDO_STACKING_s1_IW1

OK.join : \
	OK.PSEUDO_STACKING_s1_IW1
	echo "0" > OK.join

OK.summaven.PSEUDO_STACKING_s1_IW1 : OK.join
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.PSEUDO_STACKING_s1_IW1 \
	                               -lfn     LOG/log.summaven.PSEUDO_STACKING_s1_IW1 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    PSEUDO_STACKING_s1_IW1/software.pp \
	                               -PREFIX          PSEUDO_STACKING_s1_IW1/ \
	                               -ADD_PREFIX      yes

OK.barnico : OK.summaven.PSEUDO_STACKING_s1_IW1
	$(IQOV_BIN)/barnico \
	                               -pcf PCF/pcf.barnico \
	                               -lfn LOG/log.barnico

OK.pack_slave : OK.barnico
	touch   ERROR.pack_slave
	rm -rf  DATA/SLAVE
	ln -s   ../INPUT/SLAVE DATA/SLAVE
	rm -rf  ERROR.pack_slave
	touch   OK.pack_slave

OK.penvarro.SCENE-QOV-PSEUDO-STACKING : OK.pack_slave
	$(IQOV_SCRIPTS)/penvarro.csh \
	                               -pid         penvarro.SCENE-QOV-PSEUDO-STACKING \
	                               -pcf PCF/pcf.penvarro.SCENE-QOV-PSEUDO-STACKING \
	                               -lfn LOG/log.penvarro.SCENE-QOV-PSEUDO-STACKING

OK.finish : OK.penvarro.SCENE-QOV-PSEUDO-STACKING
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done SCENE-QOV-PSEUDO-STACKING"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

