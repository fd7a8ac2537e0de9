// The consent client's two files: consent-settings.json (read) and consent.json (the kept
// answer). The first byte picks the file, the rest is its text; an update then reads both.
#include "FuzzSupport.h"
#include "sdk/consent/ConsentInformation.h"

using sdk::consent::ConsentInformation;
using sdk::consent::ConsentStatus;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    fuzz::TheEngine();
    ConsentInformation::SetWaitForAnswers(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::filesystem::path dir = fuzz::ScratchDir();
    std::error_code ec;
    std::filesystem::remove(dir / "consent-settings.json", ec);
    std::filesystem::remove(dir / "consent.json", ec);
    fuzz::WriteFile(dir / ((data[0] & 1) ? "consent.json" : "consent-settings.json"), fuzz::Text(data + 1, size - 1));

    ConsentInformation& c = ConsentInformation::Instance();
    c.ResetForTesting();
    c.SetDataDir(dir.string());
    bool called = false;
    c.Update({}, [&](const sdk::consent::FormError*) { called = true; });
    c.WaitForIdle();
    if (!called) std::abort();
    const ConsentStatus s = c.GetConsentStatus();
    if (s != ConsentStatus::NotRequired && s != ConsentStatus::Required && s != ConsentStatus::Obtained) std::abort();
    return 0;
}
