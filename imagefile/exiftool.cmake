# The ExifTool driver and the metadata writer that runs through it.
list(APPEND IMAGEFILE_SOURCES exiftool_protocol.cpp exiftool.cpp exiftool_threads.cpp metadata_writer.cpp)
list(APPEND IMAGEFILE_LIBS platform_process)

lv_add_test(test_exiftool LABEL imagefile
  SOURCES tests/test_exiftool_protocol.cpp tests/test_exiftool.cpp
  LIBS imagefile)

if(LUMIVUE_BUILD_TESTS)
  find_package(JPEG REQUIRED)
  find_package(PNG REQUIRED)
  find_package(TIFF REQUIRED)
  lv_add_test(test_metadata_writer LABEL imagefile
    SOURCES tests/test_metadata_writer.cpp tests/test_exiftool_images.cpp
    LIBS imagefile JPEG::JPEG PNG::PNG TIFF::TIFF)
endif()
