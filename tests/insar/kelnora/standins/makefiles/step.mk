# Stand-in of a static Makefile that the master chain runs as one step
# (master coregistration, master delta-k, geodetic corrections, delta-k of a
# scene): one stand-in run, which leaves OK.step and the log pool.
all: OK.step

OK.step:
	$(IQOV_SCRIPTS)/step.csh -pid step -log_pp software.pp
