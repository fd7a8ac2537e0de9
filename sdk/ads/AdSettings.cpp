/*
 * Turns a JSON settings file into an AdSettings value or an error text. ReadAdSettingsFile checks
 * the path and size, loads the text and passes it to ParseAdSettings, which walks the root object
 * and sends each format block to ReadFormat. The small readers check one value each and throw
 * SerializeError on a bad one; ParseAdSettings catches it and returns false with the message. Keys
 * left out of the file keep the values set by the AdSettings constructor.
 */
#include "sdk/ads/AdSettings.h"
#include "engine/serialize/Json.h"
#include "engine/serialize/SerializeError.h"
#include <cmath>
#include <filesystem>
#include <fmt/format.h>

namespace sdk::ads {

namespace {

using engine::JsonValue;
using engine::SerializeError;

// Being noreturn lets Precision end on a call to it without returning a value.
[[noreturn]] void Fail(const std::string& file, const JsonValue& at, const std::string& reason) {
    throw SerializeError(file, at.line, at.col, reason);
}

double Number(const std::string& file, const JsonValue& v, const std::string& key, double lo, double hi) {
    // The finite test has to come first: NaN compares false with both bounds and would pass the
    // range check below. The bounds themselves are allowed values.
    if (!v.IsNumber() || !std::isfinite(v.number))
        Fail(file, v, fmt::format("\"{}\" must be a number, not {}", key, v.KindName()));
    if (v.number < lo || v.number > hi)
        Fail(file, v, fmt::format("\"{}\" must be from {} to {} (is {})", key, lo, hi, v.number));
    return v.number;
}

int64_t Integer(const std::string& file, const JsonValue& v, const std::string& key, double lo, double hi) {
    double d = Number(file, v, key, lo, hi);
    // 2.5 is refused here rather than cut to 2. The cast below cannot overflow as long as the
    // caller's bounds fit int64_t, as 1e12 and 2^53 - 1 do.
    if (std::floor(d) != d) Fail(file, v, fmt::format("\"{}\" must be a whole number (is {})", key, d));
    return static_cast<int64_t>(d);
}

std::string Text(const std::string& file, const JsonValue& v, const std::string& key, size_t maxLength) {
    if (!v.IsString()) Fail(file, v, fmt::format("\"{}\" must be a string, not {}", key, v.KindName()));
    if (v.string.empty()) Fail(file, v, fmt::format("\"{}\" must not be empty", key));
    // The limit is compared with size(), so it counts bytes: a letter that takes two bytes in
    // UTF-8 uses up two.
    if (v.string.size() > maxLength)
        Fail(file, v, fmt::format("\"{}\" is longer than {} characters", key, maxLength));
    return v.string;
}

AdValuePrecision Precision(const std::string& file, const JsonValue& v) {
    std::string s = Text(file, v, "precision", 32);
    // Comparing with PrecisionName keeps the accepted spellings the same as the reported ones.
    // Case matters: "estimated" is refused.
    for (auto p : {AdValuePrecision::Unknown, AdValuePrecision::Estimated, AdValuePrecision::PublisherProvided,
                   AdValuePrecision::Precise})
        if (s == PrecisionName(p)) return p;
    Fail(file, v, fmt::format("\"precision\" must be Unknown, Estimated, PublisherProvided or Precise (is \"{}\")", s));
}

// Writes into f as it goes, so a failure can leave it half filled. That is harmless because
// ParseAdSettings passes a part of its local copy, which is dropped when an exception leaves.
void ReadFormat(const std::string& file, const JsonValue& obj, const std::string& name, FormatSettings& f) {
    if (!obj.IsObject()) Fail(file, obj, fmt::format("\"{}\" must be an object, not {}", name, obj.KindName()));
    // Walking the members, instead of looking up the known names, is what lets a misspelt key be
    // found and refused.
    for (const auto& m : obj.members) {
        const JsonValue& v = m.value;
        if (m.key == "latency") f.latency = Number(file, v, m.key, 0, 86400);
        else if (m.key == "fillRate") f.fillRate = Number(file, v, m.key, 0, 1);
        else if (m.key == "showFailureRate") f.showFailureRate = Number(file, v, m.key, 0, 1);
        else if (m.key == "showFailure") f.showFailure = Text(file, v, m.key, 200);
        else if (m.key == "duration") f.duration = Number(file, v, m.key, 0.5, 600);
        else if (m.key == "closableAfter") f.closableAfter = Number(file, v, m.key, 0, 600);
        else if (m.key == "valueMicros") f.valueMicros = Integer(file, v, m.key, 0, 1e12);
        else if (m.key == "currency") {
            std::string c = Text(file, v, m.key, 3);
            // Text has already refused an empty value and one over three bytes, so this catches
            // "US", and the loop catches "usd".
            bool ok = c.size() == 3;
            for (char ch : c) ok = ok && ch >= 'A' && ch <= 'Z';
            if (!ok) Fail(file, v, fmt::format("\"currency\" must be three capital letters (is \"{}\")", c));
            f.currency = c;
        } else if (m.key == "precision") f.precision = Precision(file, v);
        else if (m.key == "adapter") f.adapter = Text(file, v, m.key, 100);
        else if (m.key == "failures") {
            if (!v.IsArray()) Fail(file, v, fmt::format("\"failures\" must be an array of strings, not {}", v.KindName()));
            if (v.items.empty()) Fail(file, v, "\"failures\" must hold at least one text");
            if (v.items.size() > 16) Fail(file, v, "\"failures\" holds more than 16 texts");
            // Collected apart and then moved in, so the file's texts replace the default one
            // instead of being added to it.
            std::vector<std::string> texts;
            for (const auto& item : v.items) texts.push_back(Text(file, item, "failures", 200));
            f.failures = std::move(texts);
        } else {
            throw SerializeError(file, m.line, m.col, fmt::format("unknown key \"{}\" in \"{}\"", m.key, name));
        }
    }
}

}  // namespace

// Sets just what differs from the FormatSettings defaults. The rewarded advert can be closed at 5
// of its 15 seconds, while the interstitial keeps 5 and 5 and so can be closed only at its end.
AdSettings::AdSettings() {
    interstitial.latency = 1.0;
    interstitial.valueMicros = 12000;
    rewarded.latency = 1.5;
    rewarded.duration = 15.0;
    rewarded.closableAfter = 5.0;
    rewarded.valueMicros = 25000;
    appOpen.duration = 5.0;
    appOpen.closableAfter = 2.0;
    appOpen.valueMicros = 8000;
    banner.valueMicros = 1000;
}

const AdSettings& AdSettings::Defaults() {
    // Built on the first call and shared from then on; C++ makes this initialisation happen once
    // even when threads race to it.
    static const AdSettings d;
    return d;
}

FormatSettings& AdSettings::For(AdFormat f) {
    switch (f) {
        case AdFormat::Interstitial: return interstitial;
        case AdFormat::Rewarded: return rewarded;
        case AdFormat::AppOpen: return appOpen;
        case AdFormat::Banner: return banner;
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new format is not handled above.
    return interstitial;
}

// Casting const away is sound because the other overload only picks a member and changes nothing;
// its result becomes const again on return.
const FormatSettings& AdSettings::For(AdFormat f) const { return const_cast<AdSettings*>(this)->For(f); }

const char* PrecisionName(AdValuePrecision p) {
    switch (p) {
        case AdValuePrecision::Unknown: return "Unknown";
        case AdValuePrecision::Estimated: return "Estimated";
        case AdValuePrecision::PublisherProvided: return "PublisherProvided";
        case AdValuePrecision::Precise: return "Precise";
    }
    return "Unknown";
}

bool ParseAdSettings(const std::string& text, const std::string& file, AdSettings& out, std::string& error) {
    try {
        JsonValue root = engine::ParseJson(text, file);
        if (!root.IsObject()) Fail(file, root, fmt::format("the settings must be an object, not {}", root.KindName()));
        AdSettings s;
        for (const auto& m : root.members) {
            const JsonValue& v = m.value;
            // The upper bound is 2^53 - 1. JSON numbers arrive here as doubles, which hold every
            // whole number up to that point exactly, so a seed is not rounded on its way in.
            if (m.key == "seed") s.seed = static_cast<uint64_t>(Integer(file, v, m.key, 0, 9007199254740991.0));
            else if (m.key == "initLatency") s.initLatency = Number(file, v, m.key, 0, 86400);
            else if (m.key == "applicationId") s.applicationId = Text(file, v, m.key, 200);
            else if (m.key == "interstitial") ReadFormat(file, v, m.key, s.interstitial);
            else if (m.key == "rewarded") ReadFormat(file, v, m.key, s.rewarded);
            else if (m.key == "appOpen") ReadFormat(file, v, m.key, s.appOpen);
            else if (m.key == "banner") ReadFormat(file, v, m.key, s.banner);
            else throw SerializeError(file, m.line, m.col, fmt::format("unknown key \"{}\"", m.key));
        }
        // Assigned only after every key has passed, which is how a refused file leaves out
        // unchanged.
        out = std::move(s);
        return true;
    } catch (const SerializeError& e) {
        error = e.what();
        return false;
    }
}

bool ReadAdSettingsFile(const std::string& path, AdSettings& out, std::string& error) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = path + ": no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = path + ": not a regular file";
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = path + ": " + ec.message();
        return false;
    }
    // Checked before reading, so a huge file is not loaded into memory just to be refused.
    if (size > MaxSettingsFileBytes) {
        error = fmt::format("{}: the file is {} bytes, more than the {} a settings file may have", path, size,
                            MaxSettingsFileBytes);
        return false;
    }
    std::string text, why;
    if (!engine::ReadTextFile(path, text, why)) {
        error = path + ": " + why;
        return false;
    }
    // Checked again on what was really read, since the file can grow between the size query and
    // the read.
    if (text.size() > MaxSettingsFileBytes) {
        error = fmt::format("{}: more than {} bytes", path, MaxSettingsFileBytes);
        return false;
    }
    return ParseAdSettings(text, path, out, error);
}

}  // namespace sdk::ads
