#pragma once
// The sensor library in one include: measurement types and preferences, the sensor base, the
// models, the catalogue and the derived data products.
#include "sensorlib/accumulating.h"
#include "sensorlib/analog.h"
#include "sensorlib/coefficients.h"
#include "sensorlib/columns.h"
#include "sensorlib/derived.h"
#include "sensorlib/digital.h"
#include "sensorlib/errors.h"
#include "sensorlib/registry.h"
#include "sensorlib/sensor.h"
#include "sensorlib/types.h"
