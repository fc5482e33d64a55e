// Hex, digest and cipher helpers behind the store of remembered passwords, and the machine id.
//
// AesEcbCryptString is the cipher remembered passwords were kept with: AES-128-ECB under a key built
// from the machine id, which is no real protection. It stays only so that entries stored that way can
// still be read once. New secrets are sealed with UserKeySeal: AES-256-GCM under a random key of the
// user's own, kept in a file only the user may read.
#pragma once

#include <string>

// The byte of two upper-case hex digits; a character outside 0-9 and A-F ends the pair early (the byte
// keeps what was read so far).
void HexPairToByte(const char* two, char* out);
// Two upper-case hex digits and a terminator (out holds 3 characters).
void ByteToHexPair(char b, char* out);
// n bytes from 2n hex digits / 2n upper-case hex digits and a terminator from n bytes.
void HexToByteArray(const char* hex, unsigned char* out, int n);
void ByteArrayToHex(const unsigned char* data, char* out, int n);
// "%02X" for every byte.
std::string StringToHexUpper(const std::string& text);

// The 16-byte MD5 digest of the text's bytes, and the same as 32 upper-case hex digits.
std::string Md5OfString(const std::string& text);
std::string Md5HexOfString(const std::string& text);

// 0 with six upper-case hex characters of /etc/machine-id in out; -1 (out unchanged) when it cannot
// be read.
int GetMachineId(std::string& out);

// AES-128-ECB over a text with PKCS#7 padding; the key is cut or zero-padded to 16 bytes. Encrypting
// gives upper-case hex; decrypting takes it. A cipher text that is empty, not whole blocks, or whose
// padding is not valid PKCS#7 decrypts to "".
std::string AesEcbCryptString(const std::string& input, std::string key, bool encrypt);

// Seals a secret under the user's key (made on first use, mode 0600): upper-case hex of nonce, cipher
// text and tag. 0, or -1 when the key cannot be had.
int UserKeySeal(const std::string& plain, std::string& sealed);
// 0 with the secret, or -1 when the key cannot be had or the text was not sealed under it (or was
// changed since).
int UserKeyOpen(const std::string& sealed, std::string& plain);
