# Documents: identifiers, XML files, the language dictionary, text and file functions, MD5.
find_package(OpenSSL REQUIRED)

list(APPEND UTILS_SOURCES
  unique_id.cpp
  atomic_file.cpp
  xml_file.cpp
  dictionary.cpp
  text_functions.cpp
  md5.cpp)
list(APPEND UTILS_LIBS tinyxml OpenSSL::Crypto)

foreach(t unique_id xml_file dictionary text_functions md5)
  lv_add_test(test_${t} LABEL utils SOURCES tests/test_${t}.cpp LIBS utils)
endforeach()
