###################################################################################
#      Dynamically Generated Makefile : DYNAMIC-QOV-CLUSTER-EXPANSION 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start DYNAMIC-QOV-CLUSTER-EXPANSION"
	echo "INFO  : start  : .........................................."
	rm -rf ERROR.start
	echo "0" > OK.start

OK.pcf_copy : OK.start
	touch ERROR.pcf_copy
	cp $(IQOV_PCF)/pcf.dolvatri.DYNAMIC-QOV-CLUSTER-EXPANSION \
	   $(IQOV_PCF)/pcf.nubraleth \
	   $(IQOV_PCF)/pcf.cravelund.cluster_merging \
	   $(IQOV_PCF)/pcf.vendrakil.cluster_merging \
	   $(IQOV_PCF)/pcf.ostrivel.DYNAMIC-QOV-CLUSTER-EXPANSION \
	   $(IQOV_PCF)/pcf.ostrivel.DYNAMIC-QOV-CLUSTER-EXPANSION-2 \
	   PCF
	rm -rf ERROR.pcf_copy
	echo "0" > OK.pcf_copy

OK.dolvatri.DYNAMIC-QOV-CLUSTER-EXPANSION : OK.pcf_copy
	$(IQOV_SCRIPTS)/dolvatri.csh \
	                               -pid dolvatri.DYNAMIC-QOV-CLUSTER-EXPANSION \
	                               -pcf PCF/pcf.dolvatri.DYNAMIC-QOV-CLUSTER-EXPANSION \
	                               -lfn LOG/log.dolvatri.DYNAMIC-QOV-CLUSTER-EXPANSION

OK.CLUSTER_EXPANSION_c1 : OK.dolvatri.DYNAMIC-QOV-CLUSTER-EXPANSION
	touch ERROR.CLUSTER_EXPANSION_c1
	cd CLUSTER_EXPANSION_c1;  $(MAKE) -s -f MAKEFILES/QOV-CLUSTER-EXPANSION all
	rm -rf ERROR.CLUSTER_EXPANSION_c1
	echo "0" > OK.CLUSTER_EXPANSION_c1

OK.join : \
	OK.CLUSTER_EXPANSION_c1
	echo "0" > OK.join

OK.summaven.CLUSTER_EXPANSION_c1 : OK.join
	$(IQOV_BIN)/summaven \
	                               -pid             summaven.CLUSTER_EXPANSION_c1 \
	                               -lfn     LOG/log.summaven.CLUSTER_EXPANSION_c1 \
	                               -BASE_LOG_POOL   software.pp \
	                               -ADD_LOG_POOL    CLUSTER_EXPANSION_c1/software.pp \
	                               -PREFIX          CLUSTER_EXPANSION_c1/ \
	                               -ADD_PREFIX      yes

OK.nubraleth : OK.summaven.CLUSTER_EXPANSION_c1
	$(IQOV_SCRIPTS)/sarvenot.csh \
	                               -PROGRAM     nubraleth \
	                               -pcf PCF/pcf.nubraleth \
	                               -lfn LOG/log.nubraleth

OK.cravelund.cluster_merging : OK.nubraleth
	if [ -f STATUS.network_available ] ; then \
	    $(IQOV_SCRIPTS)/cravelund.csh \
	                               -pid         cravelund.cluster_merging \
	                               -pcf PCF/pcf.cravelund.cluster_merging \
	                               -lfn LOG/log.cravelund.cluster_merging ; \
	fi ;

OK.vendrakil.cluster_merging : OK.cravelund.cluster_merging
	if [ -f STATUS.network_available ] ; then \
	    $(IQOV_SCRIPTS)/sarvenot.csh \
	                               -PROGRAM     vendrakil \
	                               -pid         vendrakil.cluster_merging \
	                               -pcf PCF/pcf.vendrakil.cluster_merging \
	                               -lfn LOG/log.vendrakil.cluster_merging \
	                               -NETWORK_AVAILABLE yes ; \
	else \
	    $(IQOV_SCRIPTS)/sarvenot.csh \
	                               -PROGRAM     vendrakil \
	                               -pid         vendrakil.cluster_merging \
	                               -pcf PCF/pcf.vendrakil.cluster_merging \
	                               -lfn LOG/log.vendrakil.cluster_merging \
	                               -NETWORK_AVAILABLE no ; \
	fi ;

OK.ostrivel.DYNAMIC-QOV-CLUSTER-EXPANSION : OK.vendrakil.cluster_merging
	$(IQOV_SCRIPTS)/ostrivel.csh \
	                               -pid         ostrivel.DYNAMIC-QOV-CLUSTER-EXPANSION \
	                               -pcf PCF/pcf.ostrivel.DYNAMIC-QOV-CLUSTER-EXPANSION \
	                               -lfn LOG/log.ostrivel.DYNAMIC-QOV-CLUSTER-EXPANSION

OK.ostrivel.DYNAMIC-QOV-CLUSTER-EXPANSION-2 : OK.ostrivel.DYNAMIC-QOV-CLUSTER-EXPANSION
	$(IQOV_SCRIPTS)/ostrivel.csh \
	                               -pid         ostrivel.DYNAMIC-QOV-CLUSTER-EXPANSION-2 \
	                               -pcf PCF/pcf.ostrivel.DYNAMIC-QOV-CLUSTER-EXPANSION-2 \
	                               -lfn LOG/log.ostrivel.DYNAMIC-QOV-CLUSTER-EXPANSION-2

OK.finish : OK.ostrivel.DYNAMIC-QOV-CLUSTER-EXPANSION-2
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done DYNAMIC-QOV-CLUSTER-EXPANSION"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

