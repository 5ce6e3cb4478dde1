// Everything a program needs to convert coordinates between map systems.
#pragma once

#include "carto/proj/azimuthal.h"
#include "carto/proj/conic.h"
#include "carto/proj/coordinates.h"
#include "carto/proj/datum.h"
#include "carto/proj/factory.h"
#include "carto/proj/mercator.h"
#include "carto/proj/oblique.h"
#include "carto/proj/parameters.h"
#include "carto/proj/pseudoconic.h"
#include "carto/proj/texts.h"
#include "carto/proj/transformation.h"
#include "carto/proj/twosystem.h"
