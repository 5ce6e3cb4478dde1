# Stand-in of a Sentinel-1 scene's import Makefile, run in the scene's task
# directory: drovaki imports the swath of the SAFE product in INPUT into the
# beam pool DATA/IW1/ppool.dat, the scene pool of the burst-mode scene is
# put together around it, and holmvert writes one pool per burst.
all: OK.holmvert

OK.pcf_copy:
	cp $(IQOV_PCF)/pcf.drovaki $(IQOV_PCF)/pcf.holmvert PCF
	echo 0 > OK.pcf_copy

OK.drovaki: OK.pcf_copy
	mkdir -p DATA/IW1/cplx DATA/IW1/masks DATA/IW1/bursts
	$(IQOV_BIN)/drovaki -pcf PCF/pcf.drovaki -lfn LOG/log.drovaki \
	    -L1B_product `echo INPUT/*`/`basename INPUT/*/annotation/*.xml .xml`

OK.scene_pool: OK.drovaki
	$(IQOV_BIN)/mirrovan LOG/log.mirrovan mirrovan ALARM DEBUG DATA/IW1/ppool.dat CHANGE beam_id STR IW1
	printf 'imaging_mode STR TS\n\nbeam_ids STR_V 0 1\n{\n"IW1"\n}\n\n' > DATA/ppool.dat
	echo 0 > OK.scene_pool

OK.holmvert: OK.scene_pool
	$(IQOV_BIN)/holmvert -pcf PCF/pcf.holmvert -lfn LOG/log.holmvert
