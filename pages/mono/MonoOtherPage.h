#pragma once

#include "MonoPage.h"
#include "MonoRaster.h"
#include "SecondLine.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

class SystemInfo;

namespace mono {

// The figures the statistics page has no room for: the volume with its two
// channels, the mutes, unread mail, the controller's battery and the date.
class OtherPage : public Tiravo::MonoPage {
public:
    OtherPage(Tiravo::App* app, SystemInfo* info);
    ~OtherPage() override;

    static constexpr const wchar_t* pageName = L"mono sound, mail and date";

    bool update(bool isActive, const Tiravo::MonoButtons& buttons) override;
    void draw(const Tiravo::MonoButtons& buttons) override;
    // OK does nothing here.
    Tiravo::MonoLabels buttonLabels() const override;

private:
    struct Scene;
    Scene gather();
    void render(const Scene& s);
    // The date is made again only when the day or the choice of language changes.
    const std::wstring& date(const std::tm& now, bool local);

    SystemInfo* info;
    std::unique_ptr<Scene> shown;
    Raster picture;
    struct FittedDate {
        int year = -1, month = -1, day = -1;
        bool local = false;
        std::wstring text;
    } fitted;
    SecondLine dateLine;  // the local time read once a second
};

}  // namespace mono
