# The fuzz targets, one source file each (<name>_fuzz.cpp), and the corpus
# folder each starts from (corpus/<name>). Both builds read this one list:
# fuzz/CMakeLists.txt makes libFuzzer programs of them with clang, and the
# project's own build (tests/CMakeLists.txt) links each to a replay driver
# and runs it over its corpus as a test, so every target keeps building.
set(QV_FUZZ_TARGETS
  html xml json gpx kml geojson styles vectortile mapfile
  mapquest places bing arcgis photos)
# Include folders a target needs beyond the component's own.
set(QV_FUZZ_INCLUDES_styles ${CMAKE_CURRENT_LIST_DIR}/../tests/styles)
