// Field and group arithmetic after the public-domain TweetNaCl: GF(2^255-19) in sixteen 16-bit
// limbs of 64-bit integers, extended twisted Edwards coordinates. Verification handles only
// public data, so constant time is not needed, but the ladder is kept as it is well known.
#include "core/ed25519.hpp"

#include <cstring>

namespace tulvo::crypto {

namespace {

using i64 = int64_t;
using gf = i64[16];

const gf gf0 = {0};
const gf gf1 = {1};
const gf D = {0x78a3, 0x1359, 0x4dca, 0x75eb, 0xd8ab, 0x4141, 0x0a4d, 0x0070,
              0xe898, 0x7779, 0x4079, 0x8cc7, 0xfe73, 0x2b6f, 0x6cee, 0x5203};
const gf D2 = {0xf159, 0x26b2, 0x9b94, 0xebd6, 0xb156, 0x8283, 0x149a, 0x00e0,
               0xd130, 0xeef3, 0x80f2, 0x198e, 0xfce7, 0x56df, 0xd9dc, 0x2406};
const gf X = {0xd51a, 0x8f25, 0x2d60, 0xc956, 0xa7b2, 0x9525, 0xc760, 0x692c,
              0xdc5c, 0xfdd6, 0xe231, 0xc0a4, 0x53fe, 0xcd6e, 0x36d3, 0x2169};
const gf Y = {0x6658, 0x6666, 0x6666, 0x6666, 0x6666, 0x6666, 0x6666, 0x6666,
              0x6666, 0x6666, 0x6666, 0x6666, 0x6666, 0x6666, 0x6666, 0x6666};
const gf I = {0xa0b0, 0x4a0e, 0x1b27, 0xc4ee, 0xe478, 0xad2f, 0x1806, 0x2f43,
              0xd7a7, 0x3dfb, 0x0099, 0x2b4d, 0xdf0b, 0x4fc1, 0x2480, 0x2b83};
// The group order L, little-endian.
const i64 L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                   0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                   0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

void set(gf r, const gf a) {
  for (int i = 0; i < 16; ++i) r[i] = a[i];
}
void carry(gf o) {
  for (int i = 0; i < 16; ++i) {
    o[i] += (i64(1) << 16);
    i64 c = o[i] >> 16;
    o[(i + 1) * (i < 15)] += c - 1 + 37 * (c - 1) * (i == 15);
    o[i] -= c * (i64(1) << 16);
  }
}
void sel(gf p, gf q, int b) {
  i64 c = ~(i64(b) - 1);
  for (int i = 0; i < 16; ++i) {
    i64 t = c & (p[i] ^ q[i]);
    p[i] ^= t;
    q[i] ^= t;
  }
}
void pack25519(uint8_t* o, const gf n) {
  gf m, t;
  set(t, n);
  carry(t);
  carry(t);
  carry(t);
  for (int j = 0; j < 2; ++j) {
    m[0] = t[0] - 0xffed;
    for (int i = 1; i < 15; ++i) {
      m[i] = t[i] - 0xffff - ((m[i - 1] >> 16) & 1);
      m[i - 1] &= 0xffff;
    }
    m[15] = t[15] - 0x7fff - ((m[14] >> 16) & 1);
    int b = int((m[15] >> 16) & 1);
    m[14] &= 0xffff;
    sel(t, m, 1 - b);
  }
  for (int i = 0; i < 16; ++i) {
    o[2 * i] = uint8_t(t[i] & 0xff);
    o[2 * i + 1] = uint8_t(t[i] >> 8);
  }
}
bool differ(const gf a, const gf b) {
  uint8_t c[32], d[32];
  pack25519(c, a);
  pack25519(d, b);
  return std::memcmp(c, d, 32) != 0;
}
uint8_t parity(const gf a) {
  uint8_t d[32];
  pack25519(d, a);
  return d[0] & 1;
}
void unpack25519(gf o, const uint8_t* n) {
  for (int i = 0; i < 16; ++i) o[i] = n[2 * i] + (i64(n[2 * i + 1]) << 8);
  o[15] &= 0x7fff;
}
void add(gf o, const gf a, const gf b) {
  for (int i = 0; i < 16; ++i) o[i] = a[i] + b[i];
}
void sub(gf o, const gf a, const gf b) {
  for (int i = 0; i < 16; ++i) o[i] = a[i] - b[i];
}
void mul(gf o, const gf a, const gf b) {
  i64 t[31] = {0};
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) t[i + j] += a[i] * b[j];
  for (int i = 0; i < 15; ++i) t[i] += 38 * t[i + 16];
  for (int i = 0; i < 16; ++i) o[i] = t[i];
  carry(o);
  carry(o);
}
void sq(gf o, const gf a) { mul(o, a, a); }
void inv(gf o, const gf in) {
  gf c;
  set(c, in);
  for (int a = 253; a >= 0; --a) {
    sq(c, c);
    if (a != 2 && a != 4) mul(c, c, in);
  }
  set(o, c);
}
void pow2523(gf o, const gf in) {
  gf c;
  set(c, in);
  for (int a = 250; a >= 0; --a) {
    sq(c, c);
    if (a != 1) mul(c, c, in);
  }
  set(o, c);
}

using Point = gf[4];

void padd(Point p, Point q) {
  gf a, b, c, d, t, e, f, g, h;
  sub(a, p[1], p[0]);
  sub(t, q[1], q[0]);
  mul(a, a, t);
  add(b, p[0], p[1]);
  add(t, q[0], q[1]);
  mul(b, b, t);
  mul(c, p[3], q[3]);
  mul(c, c, D2);
  mul(d, p[2], q[2]);
  add(d, d, d);
  sub(e, b, a);
  sub(f, d, c);
  add(g, d, c);
  add(h, b, a);
  mul(p[0], e, f);
  mul(p[1], h, g);
  mul(p[2], g, f);
  mul(p[3], e, h);
}
void cswap(Point p, Point q, uint8_t b) {
  for (int i = 0; i < 4; ++i) sel(p[i], q[i], b);
}
void packPoint(uint8_t* r, Point p) {
  gf tx, ty, zi;
  inv(zi, p[2]);
  mul(tx, p[0], zi);
  mul(ty, p[1], zi);
  pack25519(r, ty);
  r[31] ^= uint8_t(parity(tx) << 7);
}
void scalarmult(Point p, Point q, const uint8_t* s) {
  set(p[0], gf0);
  set(p[1], gf1);
  set(p[2], gf1);
  set(p[3], gf0);
  for (int i = 255; i >= 0; --i) {
    uint8_t b = (s[i / 8] >> (i & 7)) & 1;
    cswap(p, q, b);
    padd(q, p);
    padd(p, p);
    cswap(p, q, b);
  }
}
void scalarbase(Point p, const uint8_t* s) {
  Point q;
  set(q[0], X);
  set(q[1], Y);
  set(q[2], gf1);
  mul(q[3], X, Y);
  scalarmult(p, q, s);
}
void modL(uint8_t* r, i64 x[64]) {
  i64 c;
  for (int i = 63; i >= 32; --i) {
    c = 0;
    int j;
    for (j = i - 32; j < i - 12; ++j) {
      x[j] += c - 16 * x[i] * L[j - (i - 32)];
      c = (x[j] + 128) >> 8;
      x[j] -= c * 256;
    }
    x[j] += c;
    x[i] = 0;
  }
  c = 0;
  for (int j = 0; j < 32; ++j) {
    x[j] += c - (x[31] >> 4) * L[j];
    c = x[j] >> 8;
    x[j] &= 255;
  }
  for (int j = 0; j < 32; ++j) x[j] -= c * L[j];
  for (int i = 0; i < 32; ++i) {
    x[i + 1] += x[i] >> 8;
    r[i] = uint8_t(x[i] & 255);
  }
}
void reduce(uint8_t* r) {
  i64 x[64];
  for (int i = 0; i < 64; ++i) x[i] = i64(r[i]);
  for (int i = 0; i < 64; ++i) r[i] = 0;
  modL(r, x);
}
// -A from its encoding; false when it is not a point of the curve.
bool unpackneg(Point r, const uint8_t p[32]) {
  gf t, chk, num, den, den2, den4, den6;
  set(r[2], gf1);
  unpack25519(r[1], p);
  sq(num, r[1]);
  mul(den, num, D);
  sub(num, num, r[2]);
  add(den, r[2], den);
  sq(den2, den);
  sq(den4, den2);
  mul(den6, den4, den2);
  mul(t, den6, num);
  mul(t, t, den);
  pow2523(t, t);
  mul(t, t, num);
  mul(t, t, den);
  mul(t, t, den);
  mul(r[0], t, den);
  sq(chk, r[0]);
  mul(chk, chk, den);
  if (differ(chk, num)) mul(r[0], r[0], I);
  sq(chk, r[0]);
  mul(chk, chk, den);
  if (differ(chk, num)) return false;
  if (parity(r[0]) == (p[31] >> 7)) sub(r[0], gf0, r[0]);
  mul(r[3], r[0], r[1]);
  return true;
}
// S < L, as RFC 8032 requires (a larger S would make signatures malleable).
bool canonicalScalar(const uint8_t* s) {
  for (int i = 31; i >= 0; --i) {
    if (s[i] < L[i]) return true;
    if (s[i] > L[i]) return false;
  }
  return false;  // equal to L
}

}  // namespace

Ed25519Verifier::Ed25519Verifier(const std::array<uint8_t, 32>& publicKey,
                                 const std::array<uint8_t, 64>& sig)
    : key_(publicKey), sig_(sig), hash_(Hash::Sha512) {
  hash_.update(std::string_view(reinterpret_cast<const char*>(sig_.data()), 32));
  hash_.update(std::string_view(reinterpret_cast<const char*>(key_.data()), 32));
}

void Ed25519Verifier::update(std::string_view piece) { hash_.update(piece); }

bool Ed25519Verifier::finish() {
  std::string h = hash_.finish();
  if (h.size() != 64 || !canonicalScalar(sig_.data() + 32)) return false;
  Point p, q;
  if (!unpackneg(q, key_.data())) return false;
  uint8_t k[64];
  std::memcpy(k, h.data(), 64);
  reduce(k);
  scalarmult(p, q, k);  // -[k]A
  Point sb;
  scalarbase(sb, sig_.data() + 32);  // [S]B
  padd(p, sb);
  uint8_t r[32];
  packPoint(r, p);
  return std::memcmp(r, sig_.data(), 32) == 0;  // [S]B - [k]A == R
}

bool ed25519Verify(const std::array<uint8_t, 32>& publicKey, const std::array<uint8_t, 64>& sig,
                   std::string_view message) {
  Ed25519Verifier v(publicKey, sig);
  v.update(message);
  return v.finish();
}

}  // namespace tulvo::crypto
