// Dispatch of the "-testApi" option to the media-task test routines.
#pragma once

// Runs routine `index` (1 audio extraction, 2 thumbnail decoding, 3 thumbnail
// task) and returns its result; any other index runs nothing and gives 0.
int runTestApi(int index);
