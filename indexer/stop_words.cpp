/*
 * Decides whether a word is too common to index, by looking it up in a hash table of fixed words.
 * The constructor files each word of the list in one of 101 chains by its SkeinHash, and Contains
 * searches the single chain that the same hash selects. Both sides must therefore use the same
 * hash function and the same remainder. The table is filled once, at construction, and lookups do
 * not change it.
 */
#include "indexer/stop_words.h"

namespace corvane::indexer {

// For "an" the steps are 97, then 31 * 97 + 110 = 3117. Longer words overflow and wrap modulo
// 2^32, which is well defined because h is unsigned. Empty text hashes to 0.
uint32_t SkeinHash(std::string_view text) {
  uint32_t h = 0;
  // The cast through int8_t fixes the sign of bytes above 0x7F, since plain char is signed on some
  // platforms and unsigned on others. Byte 0xE9 becomes -23 and is added as 4294967273; without
  // the cast, some platforms would add 233 and get another hash.
  for (char c : text) h = 31u * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
  return h;
}

// The views point at string literals, which live as long as the program, so table entries can hold
// them without owning any text. Matching is exact and the list is in lower case, so "The" is not
// found. Entries such as "couldn" and "ve" match only when a contraction reaches the lookup
// already split at its apostrophe.
const std::vector<std::string_view>& StopWordSet::Words() {
  // Built on the first call and shared by later ones, so the returned reference stays valid
  // between calls.
  static const std::vector<std::string_view> kWords = {
      "a",           "about",      "above",      "according",    "across",
      "actually",    "adj",        "after",      "afterwards",   "again",
      "against",     "all",        "almost",     "alone",        "along",
      "already",     "also",       "although",   "always",       "among",
      "amongst",     "an",         "and",        "another",      "any",
      "anyhow",      "anyone",     "anything",   "anywhere",     "are",
      "aren",        "around",     "as",         "at",           "be",
      "became",      "because",    "become",     "becomes",      "becoming",
      "been",        "before",     "beforehand", "begin",        "beginning",
      "behind",      "being",      "below",      "beside",       "besides",
      "between",     "beyond",     "billion",    "both",         "but",
      "by",          "can",        "cannot",     "caption",      "co",
      "could",       "couldn",     "did",        "didn",         "do",
      "does",        "doesn",      "don",        "down",         "during",
      "each",        "eg",         "eight",      "eighty",       "either",
      "else",        "elsewhere",  "end",        "ending",       "enough",
      "etc",         "even",       "ever",       "every",        "everyone",
      "everything",  "everywhere", "except",     "few",          "fifty",
      "first",       "five",       "for",        "former",       "formerly",
      "forty",       "found",      "four",       "from",         "further",
      "had",         "has",        "hasn",       "have",         "haven",
      "he",          "hence",      "her",        "here",         "hereafter",
      "hereby",      "herein",     "hereupon",   "hers",         "herself",
      "him",         "himself",    "his",        "how",          "however",
      "hundred",     "ie",         "if",         "in",           "inc",
      "indeed",      "instead",    "into",       "is",           "isn",
      "it",          "its",        "itself",     "last",         "later",
      "latter",      "latterly",   "least",      "less",         "let",
      "like",        "likely",     "ll",         "ltd",          "made",
      "make",        "makes",      "many",       "maybe",        "me",
      "meantime",    "meanwhile",  "might",      "million",      "miss",
      "more",        "moreover",   "most",       "mostly",       "mr",
      "mrs",         "much",       "must",       "my",           "myself",
      "namely",      "neither",    "never",      "nevertheless", "next",
      "nine",        "ninety",     "no",         "nobody",       "none",
      "nonetheless", "noone",      "nor",        "not",          "nothing",
      "now",         "nowhere",    "of",         "off",          "often",
      "on",          "once",       "one",        "only",         "onto",
      "or",          "other",      "others",     "otherwise",    "our",
      "ours",        "ourselves",  "out",        "over",         "overall",
      "own",         "per",        "perhaps",    "rather",       "re",
      "recent",      "recently",   "same",       "seem",         "seemed",
      "seeming",     "seems",      "seven",      "seventy",      "several",
      "she",         "should",     "shouldn",    "since",        "six",
      "sixty",       "so",         "some",       "somehow",      "someone",
      "something",   "sometime",   "sometimes",  "somewhere",    "still",
      "stop",        "such",       "taking",     "ten",          "than",
      "that",        "the",        "their",      "them",         "themselves",
      "then",        "thence",     "there",      "thereafter",   "thereby",
      "therefore",   "therein",    "thereupon",  "these",        "they",
      "thirty",      "this",       "those",      "though",       "thousand",
      "three",       "through",    "throughout", "thru",         "thus",
      "to",          "together",   "too",        "toward",       "towards",
      "trillion",    "twenty",     "two",        "under",        "unless",
      "unlike",      "unlikely",   "until",      "up",           "upon",
      "us",          "used",       "using",      "ve",           "very",
      "via",         "was",        "wasn",       "we",           "well",
      "were",        "weren",      "what",       "whatever",     "when",
      "whence",      "whenever",   "where",      "whereafter",   "whereas",
      "whereby",     "wherein",    "whereupon",  "wherever",     "whether",
      "which",       "while",      "whither",    "who",          "whoever",
      "whole",       "whom",       "whomever",   "whose",        "why",
      "will",        "with",       "within",     "without",      "won",
      "would",       "wouldn",     "yes",        "yet",          "you",
      "your",        "yours",      "yourself",   "yourselves"};
  return kWords;
}

// Expects no duplicates, but one would do no harm: it would only lengthen its chain, as Contains
// stops at the first match.
StopWordSet::StopWordSet() {
  for (std::string_view word : Words()) {
    const uint32_t hash = SkeinHash(word);
    // The unsigned remainder is always from 0 to 100, a valid chain index. "an" with hash 3117
    // goes to chain 87, since 3117 = 30 * 101 + 87. The full hash is stored because different
    // hashes share a chain.
    chains_[hash % kChains].push_back({hash, word});
  }
}

// The hash must be SkeinHash of this same word. With another value the search looks in the wrong
// chain or fails the number compare, and a stop word is reported as absent.
bool StopWordSet::Contains(std::string_view word, uint32_t hash) const {
  // Equal hashes do not prove equal words: "bO" gives 31 * 98 + 79 = 3117, the same as "an", and
  // only the text compare tells them apart. That compare runs only after the hashes agree.
  for (const Entry& candidate : chains_[hash % kChains])
    if (candidate.hash == hash && candidate.word == word) return true;
  // Also reached for an empty word, which selects chain 0 and equals no entry.
  return false;
}

}  // namespace corvane::indexer
