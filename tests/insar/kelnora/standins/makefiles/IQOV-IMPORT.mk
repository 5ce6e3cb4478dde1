# Stand-in of the import order's Makefile, run in the order's base
# directory: the import step of the order tree.
all: OK.import_slcs

OK.import_slcs:
	cd IMPORT_SLCS && $(MAKE) -s -f MAKEFILES/QOV-IMPORT-SLCS all
	echo 0 > OK.import_slcs
