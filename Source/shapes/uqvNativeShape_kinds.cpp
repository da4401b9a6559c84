// Points of interest and markers are built in uqvNativeShape_poi.cpp and
// uqvNativeShape_marker.cpp; lines and polygons in their own files. Nothing
// of the small forms is left here.
