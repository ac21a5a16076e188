# The writing aids' lexicon of adverbs: WordNet 3.0's adverb index (Debian wordnet-base),
# converted into one lower-case word a line in the bundle's "Lexicon" folder. Without it the
# adverb check reports itself unavailable. The word lists themselves are in Resources/.
include_guard(GLOBAL)

set(TOLM_WORDNET_ADVERBS /usr/share/wordnet/index.adv CACHE FILEPATH "WordNet adverb index (Debian wordnet-base)")
set(lexicon ${TOLM_BUNDLE_DIR}/DunmoOrvel_WritingAids.bundle/Lexicon/adverbs.txt)
if(EXISTS ${TOLM_WORDNET_ADVERBS})
  add_custom_command(OUTPUT ${lexicon}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${TOLM_WORDNET_ADVERBS} -DOUTPUT=${lexicon}
            -P ${CMAKE_SOURCE_DIR}/cmake/WordNetAdverbs.cmake
    DEPENDS ${TOLM_WORDNET_ADVERBS} ${CMAKE_SOURCE_DIR}/cmake/WordNetAdverbs.cmake
    COMMENT "Converting the WordNet adverb index"
    VERBATIM)
  add_custom_target(WritingAidsLexicon ALL DEPENDS ${lexicon})
  add_dependencies(WritingAidsLexicon ResourceBundle)
else()
  message(WARNING "${TOLM_WORDNET_ADVERBS} is missing (scripts/install-deps): adverbs will be unavailable")
endif()
