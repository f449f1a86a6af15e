# The image-file record and result codes, metadata values and capture time, the
# metadata edit set and its history, display texts, and the camera configuration.
list(APPEND IMAGEFILE_SOURCES
  prop_variant.cpp
  metadata_set.cpp
  file_formats.cpp
  library_settings.cpp
  image_file.cpp
  camera_config.cpp
  metadata_item.cpp
  capture_time.cpp
  metadata_edit.cpp
  metadata_history.cpp
  metadata_texts.cpp)
list(APPEND IMAGEFILE_LIBS imageprocess platform_shell)

lv_add_test(test_imagefile_metadata LABEL imagefile
  SOURCES tests/test_camera_config.cpp tests/test_image_file.cpp tests/test_metadata_values.cpp
          tests/test_metadata_edit.cpp tests/test_metadata_history.cpp tests/test_metadata_texts.cpp
  LIBS imagefile)
