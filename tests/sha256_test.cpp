// SHA-256 against the digests FIPS 180-4's examples give, the padding's
// edges (a message of 55, 56 and 64 bytes fills its last block
// differently), and the same bytes added in pieces of every size.
#include "sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* what;
  std::string message;
  const char* digest;
};

std::string hashed(const std::string& message, size_t piece) {
  sc5host::Sha256 hash;
  for (size_t at = 0; at < message.size(); at += piece)
    hash.add(message.data() + at, std::min(piece, message.size() - at));
  return hash.hex();
}

TEST(sha256, known_digests_whatever_the_pieces) {
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"56 bytes: the length takes a block of its own",
       "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"55 bytes: the length just fits", std::string(55, 'a'),
       "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {"64 bytes: a whole block, then the padding's", std::string(64, 'a'),
       "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {"a million", std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const size_t piece :
         {size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{65}, size_t{1} << 20}) {
      if (piece < 64 && c.message.size() > 100'000) continue;  // slow, and no different
      SCOPED_TRACE(piece);
      EXPECT_EQ(hashed(c.message, piece), c.digest);
    }
  }
}

}  // namespace
