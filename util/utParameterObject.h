#pragma once
// The base of every settings record, utParameterObject, lives beside the list
// it wraps in utParameterList.h; records include it by their base's name.
#include "utParameterList.h"
