# cmake -DINPUT=index.adv -DOUTPUT=adverbs.txt -P WordNetAdverbs.cmake
# Keeps the single-word lemmas of WordNet's adverb index (licence lines start with spaces).
file(STRINGS ${INPUT} lines REGEX "^[a-z][a-z'-]* r ")
set(words "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[^ ]+" word "${line}")
  string(APPEND words "${word}\n")
endforeach()
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${OUTPUT} "${words}")
