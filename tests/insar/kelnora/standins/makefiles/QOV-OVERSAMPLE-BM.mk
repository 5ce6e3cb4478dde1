# Stand-in of a beam's oversampling Makefile, run in the beam's task
# directory: dunsavel adapts the beam pool of INPUT to the oversampling
# factors of $(IQOV_ETC)/oversampling.pool into DATA/ppool.dat.
all: OK.dunsavel

OK.dunsavel:
	cp $(IQOV_PCF)/pcf.dunsavel PCF
	$(IQOV_BIN)/dunsavel -pcf PCF/pcf.dunsavel -lfn LOG/log.dunsavel -CONTROL_POOL $(IQOV_ETC)/oversampling.pool
