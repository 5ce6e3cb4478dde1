# Stand-in of a static Makefile that the master and scene chains run as one
# step (master coregistration, master delta-k, geodetic corrections, delta-k
# of a scene): one stand-in run under the Makefile's name, which leaves
# OK.step.<name> and the log pool.
STEP := step.$(notdir $(firstword $(MAKEFILE_LIST)))

all: OK.$(STEP)

OK.$(STEP):
	$(IQOV_SCRIPTS)/step.csh -pid $(STEP) -log_pp software.pp
