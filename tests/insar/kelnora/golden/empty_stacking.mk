###################################################################################
#      Dynamically Generated Makefile : DYNAMIC-QOV-STACKING 
###################################################################################

OK.start :
	touch ERROR.start
	echo "INFO  : start  : .........................................."
	echo "INFO  : start  : start DYNAMIC-QOV-STACKING"
	echo "INFO  : start  : .........................................."
	rm -rf ERROR.start
	echo "0" > OK.start

OK.finish : OK.start
	touch ERROR.finish
	echo "INFO  : finish : .........................................."
	echo "INFO  : finish : done DYNAMIC-QOV-STACKING"
	echo "INFO  : finish : .........................................."
	rm -rf ERROR.finish
	echo "0" > OK.finish

all: OK.finish

