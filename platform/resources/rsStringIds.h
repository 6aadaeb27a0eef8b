#pragma once
// Ids of the texts in data/strings/*.txt that the code names. An id is fixed once
// given: language files and saved data refer to it.

enum : unsigned {
    rsID_UNITS_MM = 125,      // the millimetre unit label
    rsID_UNITS_INCHES = 126,  // the inch unit label
};
