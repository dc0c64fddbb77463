/*
 * Signs and verifies Ed25519 messages and derives public keys from seeds through libgcrypt. Each
 * public function makes sure the library is initialised before its first library call, builds
 * S-expressions for key and data, and passes them on. Signing and verifying share one builder for
 * the message, so their flags and hash agree. Verification answers false for every kind of
 * failure, while the other two return an error.
 */
#include "security/ed25519.h"

#include <gcrypt.h>

#include <cstdint>
#include <mutex>

namespace corvane::security {
namespace {

// Owns one S-expression.
class Sexp {
 public:
  Sexp() = default;
  explicit Sexp(gcry_sexp_t s) : s_(s) {}
  // Releasing null does nothing, so an expression that was never built may be destroyed too.
  ~Sexp() { gcry_sexp_release(s_); }
  Sexp(const Sexp&) = delete;
  Sexp& operator=(const Sexp&) = delete;
  // Lets the library store its result here. Use it once per object: a second result would
  // overwrite the first without releasing it.
  gcry_sexp_t* out() { return &s_; }
  gcry_sexp_t get() const { return s_; }

 private:
  gcry_sexp_t s_ = nullptr;
};

Error GcryError(const char* what, gcry_error_t err) {
  return MakeError(std::string(what) + ": " + gcry_strerror(err));
}

Status PrivateKey(std::string_view seed, Sexp& key) {
  if (seed.size() != kEd25519KeySize) return MakeError("clave privada Ed25519 de tamaño no válido");
  // Each %b takes an int length and then a pointer, hence the cast; the seed may contain zero
  // bytes.
  gcry_error_t err =
      gcry_sexp_build(key.out(), nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))",
                      static_cast<int>(seed.size()), seed.data());
  if (err != 0) return GcryError("gcry_sexp_build", err);
  return Status::Ok();
}

Status MessageData(std::string_view message, Sexp& data) {
  gcry_error_t err =
      gcry_sexp_build(data.out(), nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(message.size()), message.data());
  if (err != 0) return GcryError("gcry_sexp_build", err);
  return Status::Ok();
}

// RFC 8032 5.1.7 rejects S >= L; libgcrypt accepts it, which would make
// signatures malleable. S is little-endian; L = 2^252 + 27742317777372353535851937790883648493.
bool ScalarIsCanonical(std::string_view s) {
  static constexpr std::uint8_t kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                          0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  // Starts at the most significant byte, and the first difference decides: a top byte of 0x0f is
  // accepted at once, 0x11 refused.
  for (int i = 31; i >= 0; --i) {
    const auto b = static_cast<std::uint8_t>(s[static_cast<std::size_t>(i)]);
    if (b != kL[i]) return b < kL[i];
  }
  // All bytes equal means S = L, which is already out of range.
  return false;
}

// The value of a token's first data element, e.g. (q <bytes>).
std::string TokenData(gcry_sexp_t list, const char* token) {
  Sexp found(gcry_sexp_find_token(list, token, 0));
  if (found.get() == nullptr) return {};
  std::size_t n = 0;
  const char* p = gcry_sexp_nth_data(found.get(), 1, &n);
  // The pointer refers to memory inside found, so the bytes are copied before found is released.
  return p == nullptr ? std::string() : std::string(p, n);
}

}  // namespace

void InitCrypto() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The version check initialises the library and has to come before the other calls; the
    // finished mark comes last.
    gcry_check_version(nullptr);
    // Keys live only for a moment in this process; secure memory would need
    // privileges the agent does not have.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

bool Ed25519Verify(std::string_view public_key, std::string_view message, std::string_view signature) {
  if (public_key.size() != kEd25519KeySize || signature.size() != kEd25519SignatureSize) return false;
  // S is the second half of the signature. The size check above guarantees the 32 bytes this
  // reads.
  if (!ScalarIsCanonical(signature.substr(32))) return false;
  InitCrypto();
  Sexp key, sig, data;
  if (gcry_sexp_build(key.out(), nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                      static_cast<int>(public_key.size()), public_key.data()) != 0 ||
      gcry_sexp_build(sig.out(), nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                      signature.data() + 32) != 0 ||
      !MessageData(message, data).ok()) {
    return false;
  }
  return gcry_pk_verify(sig.get(), data.get(), key.get()) == 0;
}

Result<std::string> Ed25519PublicKey(std::string_view seed) {
  InitCrypto();
  Sexp key;
  if (Status st = PrivateKey(seed, key); !st.ok()) return st.error();
  gcry_ctx_t ctx = nullptr;
  gcry_error_t err = gcry_mpi_ec_new(&ctx, key.get(), nullptr);
  if (err != 0) return GcryError("gcry_mpi_ec_new", err);
  // Asks for the public point in its EdDSA encoding, computed from the private key. The 1 requests
  // a copy, which is released below.
  gcry_mpi_t q = gcry_mpi_ec_get_mpi("q@eddsa", ctx, 1);
  std::string out;
  if (q != nullptr) {
    unsigned int bits = 0;
    const void* p = gcry_mpi_get_opaque(q, &bits);
    // The length is in bits: 256 gives 32 bytes.
    if (p != nullptr) out.assign(static_cast<const char*>(p), bits / 8);
    gcry_mpi_release(q);
  }
  // Released before the size check, so the error return frees it too.
  gcry_ctx_release(ctx);
  if (out.size() != kEd25519KeySize) return MakeError("no se pudo obtener la clave pública Ed25519");
  return out;
}

Result<std::string> Ed25519Sign(std::string_view seed, std::string_view message) {
  InitCrypto();
  Sexp key, data, sig;
  if (Status st = PrivateKey(seed, key); !st.ok()) return st.error();
  if (Status st = MessageData(message, data); !st.ok()) return st.error();
  gcry_error_t err = gcry_pk_sign(sig.out(), data.get(), key.get());
  if (err != 0) return GcryError("gcry_pk_sign", err);
  std::string r = TokenData(sig.get(), "r");
  std::string s = TokenData(sig.get(), "s");
  // Both halves must be exactly 32 bytes, because verification splits the signature at that
  // offset.
  if (r.size() != 32 || s.size() != 32) return MakeError("firma Ed25519 con formato inesperado");
  return r + s;
}

}  // namespace corvane::security
