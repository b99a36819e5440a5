# Writes the page's service worker: sw.js.in with the list of the page's files
# and a digest of all of them, so that any change to any file is a new version.
#   cmake -DWEB_DIR=... -DTEMPLATE=... -DFILES=a,b,c -P make_service_worker.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(digests "")
set(list "'./'")
foreach(name IN LISTS FILES)
  file(SHA256 "${WEB_DIR}/${name}" digest)
  string(APPEND digests "${name} ${digest}\n")
  string(APPEND list ", '${name}'")
endforeach()
string(SHA256 all "${digests}")
string(SUBSTRING "${all}" 0 16 PAGE_VERSION)
set(PAGE_FILE_LIST "${list}")
configure_file("${TEMPLATE}" "${WEB_DIR}/sw.js" @ONLY)
