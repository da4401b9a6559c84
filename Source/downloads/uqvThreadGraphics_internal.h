// Helpers shared by the files of the download-threads unit only.
#pragma once

// Stops, empties, joins and frees the shared image thread whatever its user
// count (end of the program).
void StopSharedGraphicPool();
