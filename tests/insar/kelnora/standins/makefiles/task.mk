# Stand-in of a task's static Makefile (stacking, pseudo stacking, their
# burst-mode and beam forms): the coregistration estimate that the first
# pass of a scene-level stacking Makefile asks for, then the rest of the
# task. Both leave their OK file and the task's log pool software.pp.
all: OK.task_chain

OK.coregister_estimation:
	$(IQOV_SCRIPTS)/task.csh -pid coregister_estimation -log_pp software.pp

OK.task_chain: OK.coregister_estimation
	$(IQOV_SCRIPTS)/task.csh -pid task_chain -log_pp software.pp
