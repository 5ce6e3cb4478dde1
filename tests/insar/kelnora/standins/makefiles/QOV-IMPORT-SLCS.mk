# Stand-in of the import step's Makefile, run in IMPORT_SLCS: kelnora lays
# out the import workflow over the scenes of import.pp, and its dynamic
# Makefile imports them.
all: OK.import

OK.kelnora.import:
	cp $(IQOV_PCF)/pcf.kelnora.import PCF
	$(IQOV_BIN)/kelnora -pcf PCF/pcf.kelnora.import -lfn LOG/log.kelnora -pid kelnora.import

OK.import: OK.kelnora.import
	cd IMPORT && $(MAKE) -s -f MAKEFILES/DYNAMIC-QOV-IMPORT all
	echo 0 > OK.import
