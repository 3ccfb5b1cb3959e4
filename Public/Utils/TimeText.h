// Times written as hours:minutes:seconds, as the media tools print them.
#pragma once

#include <cstdint>
#include <string>

// ParseTimeToSeconds: (hours * 60 + minutes) * 60 + seconds read from the
// start of the text (separators not checked, fractions and the rest
// ignored); 0 when the text does not read so.
int64_t ParseTimeToSeconds(const std::string& text);
