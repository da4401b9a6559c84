# The layers of the component, lowest first: each is a folder under Source/
# (read with its subfolders) and one static library, and links to and
# includes only the layers before it. The top CMakeLists.txt builds them and
# tools/check_layers.cmake checks the includes from this one list.
#
# The shapes are split by concern: pure line mathematics (geometry), the style
# engine (styles), the vector-tile feature scanner (vectortile) and the shape-
# free part of the component's text format (textformat) stand alone. Above
# them: the shapes' storage (names, marker pictures, the slab pool), the shape
# model (the shape, its kinds and lists, and what a shape needs of its group
# and set as two narrow interfaces), the lines and polygons (their vertex
# handles and levels are groups, reached through those interfaces), then the
# groups: the group and the set that implement them, drawing, selection,
# clusters, animation, loading, records and the group and set exports.
set(QV_LAYERS
  platform
  foundation
  graphics
  downloads
  tiles
  formats
  services
  shapes/geometry
  shapes/styles
  shapes/vectortile
  shapes/textformat
  shapes/storage
  shapes/model
  shapes/lines
  shapes/groups
  map)

# The files of a layer's folder and its subfolders.
function(qv_layer_files layer source_dir out)
  if(CMAKE_SCRIPT_MODE_FILE)
    file(GLOB_RECURSE files ${source_dir}/${layer}/*.cpp ${source_dir}/${layer}/*.h)
  else()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${source_dir}/${layer}/*.cpp ${source_dir}/${layer}/*.h)
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
