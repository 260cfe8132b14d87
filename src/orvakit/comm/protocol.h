#pragma once
// The loggers' serial protocol as pure functions: reply framing, the packet checksum, the
// keep-alive reading, signal decoding, rate codes, version texts, trait digits, the SIM table
// and the accepted values of the cellular settings. The link (serial_comm.h) moves the bytes;
// everything here can be tested without a port.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvakit::comm {

// ---- Framing ----------------------------------------------------------------------------
// A reply is everything the instrument sends up to its ">" prompt.
inline constexpr char kPrompt = '>';
// The reply text: what stands before the first ">", without surrounding white space.
std::string replyText(std::string_view raw);
// The lines of a reply, separated by CR (a LF after a CR is dropped too).
std::vector<std::string> replyLines(std::string_view reply);
// The blank-separated words of a text.
std::vector<std::string> words(std::string_view text);

// What a reply said, for a message: in double quotes, control characters as "?", and of a long
// reply only its start and its size (a broken line can send megabytes).
std::string quotedReply(std::string_view reply);

// ---- Checksum of dump packets ------------------------------------------------------------
// The sum of the bytes, each a signed 8-bit value, kept to 16 bits.
int checksumOf(std::string_view text);
// Valid when the last word of the last line, read as a decimal integer, equals the checksum of
// the reply up to and including its last blank. "0 80" (the empty packet) is valid.
bool verifyChecksum(std::string_view reply);
inline constexpr std::string_view kEndOfDump = "0 80";
// A packet as an instrument sends it: the record lines, each ended by CR, then the number of
// lines, a blank and the checksum of everything before it.
std::string makePacket(const std::vector<std::string>& recordLines);

// ---- Keep-alive and signal ------------------------------------------------------------------
// The signal word read as hexadecimal, / 54 * 100, rounded, clamped to 0..100; nothing when it
// is not hexadecimal.
std::optional<int> decodeSignal(std::string_view hexWord);
struct BatteryAndSignal {
  int battery = 0;
  int signal = 0;  // percent, or 255 for "FF" (no radio path)
  friend bool operator==(const BatteryAndSignal&, const BatteryAndSignal&) = default;
};
// A "ping -stat" reply: 4 words give battery (word 2) and signal (word 3); 5 or 6 words battery
// (word 2) and signal (word 4). Nothing for other counts, a word "ERROR", or words that do not read.
std::optional<BatteryAndSignal> parsePing(std::string_view raw);
// "direct" or "radio" from a "ping -stat" reply; nothing when the reply has no "ERROR" or too few words.
std::optional<std::string> connectionTypeFromPing(std::string_view reply);

// ---- Rates ---------------------------------------------------------------------------------
// Baud rate -> the instrument's rate code.
const std::map<int, int>& baudmap();
// The order in which the current rate is searched.
inline constexpr std::array<int, 8> kBaudSearchOrder{9600, 115200, 19200, 38400, 57600, 4800, 2400, 1200};

// ---- Version texts -------------------------------------------------------------------------
// The second word of the version text split at "." into integers; nothing when that fails.
std::optional<std::pair<int, int>> firmwareNumbers(std::string_view versionText);

// ---- Logger traits (serial form: a trait is present when its bit is 0) -------------------------
struct Traits {
  bool hasMaxStream = false;
  bool has35VExcitation = false;
  bool hasPCBTestButton = false;
  bool hasGSMRadio = false;
  friend bool operator==(const Traits&, const Traits&) = default;
};
// The trait digits of a "get -trait" reply, least significant bit first. "Unsupported" and
// unreadable replies give "11111111". A number with fewer bits than a trait's position lacks that
// trait (its digit counts as "1").
std::string traitDigits(std::string_view reply);
Traits traitsFromDigits(std::string_view digits);
// The descriptions of the present traits, in digit order.
std::vector<std::string> traitDescriptions(const Traits& traits);

// ---- Logger firmware checks ------------------------------------------------------------------
inline constexpr const char* kUploaderActive =
    "The firmware uploader is active in your device.\nYour device will not opperate correctly until new firmware "
    "is loaded.\n\n\nPlease update the instrument firmware or contact Orvane for help.";
inline constexpr const char* kUploaderWaiting =
    "The firmware uploader in your device is looking for a connection.\n\n\nPlease try connecting to your device "
    "again.\n\n\nYou may need to reset your device for it to work correctly\nYou can reset your device by pressing "
    "the reset button or removing\nthe batteries for a short time.";
inline constexpr const char* kEchoDirect =
    "AQVIO Utility is having trouble communicating with your AQVIO device.\nThe commands to the device are being "
    "echoed.";
inline constexpr const char* kEchoRadio =
    "The communication commands sent by Plotwell are being echoed.\nPlease disable any active radio relays when "
    "trying to communicate\nwith devices in 'Two-way' radio mode. \n\n\nThen try your connection again.";
// Whether the version text shows the uploader (two "+", or a "$") or an echo of "get -ver".
enum class FirmwareFault { None, UploaderActive, UploaderWaiting, Echo };
FirmwareFault firmwareFault(std::string_view versionText);

// ---- Cellular module ---------------------------------------------------------------------------
// The message of a "gsm -sim" answer; only "1" is a working SIM.
std::string simStatusMessage(std::string_view answer);
// Whether a cellular setting accepts the value (device_name, device_id, serial_number, auth_key,
// device_time, device_time_zone, access_point_name, apn_user_name, apn_password, host_name, ip_port).
bool acceptedSetting(std::string_view setting, std::string_view value);

}  // namespace orvakit::comm
