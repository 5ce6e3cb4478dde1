###################################################################################
#      Dynamically Generated Makefile : DYNAMIC-QOV-FORMAT-AND-VISU 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start DYNAMIC-QOV-FORMAT-AND-VISU"
	echo "INFO  : start  : .........................................."
	rm -rf ERROR.start
	echo "0" > OK.start

OK.pcf_copy : OK.start
	touch ERROR.pcf_copy
	cp $(IQOV_PCF)/pcf.dolvatri.DYNAMIC-QOV-FORMAT-AND-VISU \
	   $(IQOV_PCF)/pcf.trobelask.geo2insar.absolute_calibration \
	   $(IQOV_PCF)/pcf.trobelask.insar2xyz.absolute_calibration \
	   $(IQOV_PCF)/pcf.falmoret.absolute_calibration \
	   $(IQOV_PCF)/pcf.sebravund.absolute_calibration \
	   $(IQOV_PCF)/pcf.jorvanite.absolute_calibration \
	   $(IQOV_PCF)/pcf.kestravol.absolute_calibration \
	   $(IQOV_PCF)/pcf.wistrado.joint_defo_image \
	   $(IQOV_PCF)/pcf.quenmarl.joint_defo_image \
	   $(IQOV_PCF)/pcf.gavrinol.bg_mean_map \
	   $(IQOV_PCF)/pcf.lumbrast.bg_mean_map \
	   $(IQOV_PCF)/pcf.ostrivel.DYNAMIC-QOV-FORMAT-AND-VISU \
	   $(IQOV_PCF)/pcf.penvarro.DYNAMIC-QOV-FORMAT-AND-VISU \
	   PCF
	rm -rf ERROR.pcf_copy
	echo "0" > OK.pcf_copy

OK.dolvatri.DYNAMIC-QOV-FORMAT-AND-VISU : OK.pcf_copy
	$(IQOV_SCRIPTS)/dolvatri.csh \
	                               -pid dolvatri.DYNAMIC-QOV-FORMAT-AND-VISU \
	                               -pcf PCF/pcf.dolvatri.DYNAMIC-QOV-FORMAT-AND-VISU \
	                               -lfn LOG/log.dolvatri.DYNAMIC-QOV-FORMAT-AND-VISU

OK.FORMAT_AND_VISU_c1 : OK.dolvatri.DYNAMIC-QOV-FORMAT-AND-VISU
	touch ERROR.FORMAT_AND_VISU_c1
	cd FORMAT_AND_VISU_c1;  $(MAKE) -s -f MAKEFILES/QOV-FORMAT-AND-VISU all
	rm -rf ERROR.FORMAT_AND_VISU_c1
	echo "0" > OK.FORMAT_AND_VISU_c1

OK.join : \
	OK.FORMAT_AND_VISU_c1
	echo "0" > OK.join

OK.summaven.FORMAT_AND_VISU_c1 : OK.join
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.FORMAT_AND_VISU_c1 \
	                               -lfn     LOG/log.summaven.FORMAT_AND_VISU_c1 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    FORMAT_AND_VISU_c1/software.pp \
	                               -PREFIX          FORMAT_AND_VISU_c1/ \
	                               -ADD_PREFIX      yes

OK.falmoret.absolute_calibration : OK.summaven.FORMAT_AND_VISU_c1
	if [ -f OPTION.do_absolute_calibration ] ; then \
	    $(IQOV_SCRIPTS)/sarvenot.csh \
	                               -PROGRAM     falmoret \
	                               -pid         falmoret.absolute_calibration \
	                               -pcf PCF/pcf.falmoret.absolute_calibration \
	                               -lfn LOG/log.falmoret.absolute_calibration ; \
	else \
	    echo "0" > OK.falmoret.absolute_calibration ; \
	fi ;

OK.sebravund.absolute_calibration : OK.falmoret.absolute_calibration
	if [ -f OPTION.do_absolute_calibration ] ; then \
	    $(IQOV_SCRIPTS)/sarvenot.csh \
	                               -PROGRAM     sebravund \
	                               -pid         sebravund.absolute_calibration \
	                               -pcf PCF/pcf.sebravund.absolute_calibration \
	                               -lfn LOG/log.sebravund.absolute_calibration ; \
	else \
	    echo "0" > OK.sebravund.absolute_calibration ; \
	fi ;

OK.jorvanite.absolute_calibration : OK.sebravund.absolute_calibration
	if [ -f OPTION.do_absolute_calibration ] ; then \
	    $(IQOV_SCRIPTS)/sarvenot.csh \
	                               -PROGRAM     jorvanite \
	                               -pid         jorvanite.absolute_calibration \
	                               -pcf PCF/pcf.jorvanite.absolute_calibration \
	                               -lfn LOG/log.jorvanite.absolute_calibration ; \
	else \
	    echo "0" > OK.jorvanite.absolute_calibration ; \
	fi ;

OK.kestravol.absolute_calibration : OK.jorvanite.absolute_calibration
	if [ -f OPTION.do_absolute_calibration ] ; then \
	    $(IQOV_SCRIPTS)/sarvenot.csh \
	                               -PROGRAM     kestravol \
	                               -pid         kestravol.absolute_calibration \
	                               -pcf PCF/pcf.kestravol.absolute_calibration \
	                               -lfn LOG/log.kestravol.absolute_calibration \
	                               -DEFO_DIR    DATA \
	                               -PS_DEFO_CAL ps_defo.jorvanite.flt ; \
	else \
	    $(IQOV_SCRIPTS)/sarvenot.csh \
	                               -PROGRAM     kestravol \
	                               -pid         kestravol.absolute_calibration \
	                               -pcf PCF/pcf.kestravol.absolute_calibration \
	                               -lfn LOG/log.kestravol.absolute_calibration \
	                               -DEFO_DIR    INPUT \
	                               -PS_DEFO_CAL ps_defo.final_est.flt ; \
	fi ;

OK.wistrado.joint_defo_image : OK.kestravol.absolute_calibration
	$(IQOV_SCRIPTS)/wistrado.csh \
	                               -pid         wistrado.joint_defo_image \
	                               -pcf PCF/pcf.wistrado.joint_defo_image \
	                               -lfn LOG/log.wistrado.joint_defo_image

OK.quenmarl.joint_defo_image : OK.wistrado.joint_defo_image
	$(IQOV_SCRIPTS)/quenmarl.csh \
	                               -pid         quenmarl.joint_defo_image \
	                               -pcf PCF/pcf.quenmarl.joint_defo_image \
	                               -lfn LOG/log.quenmarl.joint_defo_image

OK.gavrinol.bg_mean_map : OK.quenmarl.joint_defo_image
	$(IQOV_SCRIPTS)/sarvenot.csh -PROGRAM     gavrinol \
	                               -pid         gavrinol.bg_mean_map \
	                               -pcf PCF/pcf.gavrinol.bg_mean_map \
	                               -lfn LOG/log.gavrinol.bg_mean_map

OK.lumbrast.bg_mean_map : OK.gavrinol.bg_mean_map
	$(IQOV_BIN)/lumbrast        -pid         lumbrast.bg_mean_map \
	                               -pcf PCF/pcf.lumbrast.bg_mean_map \
	                               -lfn LOG/log.lumbrast.bg_mean_map

OK.ostrivel.DYNAMIC-QOV-FORMAT-AND-VISU : OK.lumbrast.bg_mean_map
	$(IQOV_SCRIPTS)/ostrivel.csh \
	                               -pid         ostrivel.DYNAMIC-QOV-FORMAT-AND-VISU \
	                               -pcf PCF/pcf.ostrivel.DYNAMIC-QOV-FORMAT-AND-VISU \
	                               -lfn LOG/log.ostrivel.DYNAMIC-QOV-FORMAT-AND-VISU

OK.penvarro.DYNAMIC-QOV-FORMAT-AND-VISU : OK.ostrivel.DYNAMIC-QOV-FORMAT-AND-VISU 
	$(IQOV_SCRIPTS)/penvarro.csh \
	                               -pid         penvarro.DYNAMIC-QOV-FORMAT-AND-VISU \
	                               -pcf PCF/pcf.penvarro.DYNAMIC-QOV-FORMAT-AND-VISU \
	                               -lfn LOG/log.penvarro.DYNAMIC-QOV-FORMAT-AND-VISU

OK.finish : OK.penvarro.DYNAMIC-QOV-FORMAT-AND-VISU
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done DYNAMIC-QOV-FORMAT-AND-VISU"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

