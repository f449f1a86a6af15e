// Linked controls: a change reaches every link once, in link order, and never echoes back;
// one-way links stay one-way; hover highlights the links; a control destroyed first leaves
// no link behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/controls/connected_ctrl.h"
#include "ui/controls/control_messages.h"

namespace {

using LVCTRL::IConnectedCtrl;

std::vector<std::string>& Heard() {
    static std::vector<std::string> heard;
    return heard;
}

// Keeps a value; passes a change it is told of on, as the real controls do.
class Fake : public IConnectedCtrl {
public:
    explicit Fake(std::string name) : name(std::move(name)) {}
    std::string name;
    int value = 0;
    int OnConnectedNotify(IConnectedCtrl* source, int code, int* v) override {
        Heard().push_back(name + "<-" + static_cast<Fake*>(source)->name + ":" + std::to_string(*v));
        EXPECT_EQ(code, CC_VALUE_CHANGED);
        Change(*v);
        return 0;
    }
    void SetHot(int on) override { hot = on; }
    void Change(int v) {
        value = v;
        NotifyConnected(&value);
    }
};

TEST(ConnectedCtrl, ARowLinkedPairwiseConvergesInOnePassWithoutEcho) {
    Fake label("label"), slider("slider"), edit("edit");
    slider.Connect(&label, true);
    slider.Connect(&edit, true);
    edit.Connect(&label, true);
    struct Case {
        Fake* source;
        int value;
        std::vector<std::string> heard;
    } cases[] = {
        {&slider, 35, {"label<-slider:35", "edit<-slider:35"}},
        {&edit, 40, {"slider<-edit:40", "label<-edit:40"}},
        {&label, -7, {"slider<-label:-7", "edit<-label:-7"}},
    };
    for (const Case& c : cases) {
        Heard().clear();
        c.source->Change(c.value);
        EXPECT_EQ(Heard(), c.heard) << c.source->name;
        for (Fake* f : {&label, &slider, &edit}) {
            EXPECT_EQ(f->value, c.value) << f->name;
            EXPECT_EQ(f->busy, 0) << f->name;
        }
    }
}

TEST(ConnectedCtrl, LinksAreOneWayUnlessBothAndNeverRepeated) {
    Fake a("a"), b("b");
    a.Connect(&b, false);
    a.Connect(&b, false);
    a.Connect(&b, true);  // adds b -> a, and a -> b not again
    a.Connect(nullptr, true);
    a.Connect(&a, true);
    EXPECT_EQ(a.links, std::vector<IConnectedCtrl*>{&b});
    EXPECT_EQ(b.links, std::vector<IConnectedCtrl*>{&a});

    Fake c("c"), d("d");
    c.Connect(&d, false);
    Heard().clear();
    d.Change(5);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(c.value, 0);
    c.Change(6);
    EXPECT_EQ(d.value, 6);
}

TEST(ConnectedCtrl, HoverHighlightsEveryLink) {
    Fake a("a"), b("b"), c("c");
    a.Connect(&b, true);
    a.Connect(&c, true);
    a.SetLinksHot(1);
    EXPECT_EQ(b.hot + c.hot, 2);
    EXPECT_EQ(a.hot, 0);
    a.SetLinksHot(0);
    EXPECT_EQ(b.hot + c.hot, 0);
}

TEST(ConnectedCtrl, AControlDestroyedFirstLeavesNoLinkBehind) {
    Fake a("a"), c("c");
    {
        Fake b("b");
        a.Connect(&b, true);
        b.Connect(&c, false);
        a.Connect(&c, true);
    }
    EXPECT_EQ(a.links, std::vector<IConnectedCtrl*>{&c});
    Heard().clear();
    a.Change(3);  // would reach the destroyed b
    EXPECT_EQ(Heard(), std::vector<std::string>{"c<-a:3"});
}

}  // namespace
