// The probes and holder of the view-layer tests.
#include "view_fixture.h"

#include "ui/format/format.h"
#include "ui/view/inherited_data.h"

namespace ui::test {

// Logs "build:<label>", and with dependsOnProvidedInt adds "=<value>" from the Provide<int> the
// context returns, or "=none" when it returns null; shows the given child or else a grey filled
// box.
ViewRef Probe::build(BuildContext& context) const
{
    std::string event = "build:" + label;
    if (dependsOnProvidedInt) {
        const auto* provided = context.depend<Provide<int>>();
        event += concat("=", provided ? std::to_string(provided->value) : std::string("none"));
    }
    log.events.push_back(event);
    return child ? child : make<FilledBox>(0xFF808080u);
}

namespace {

// Keeps the label of the configuration it was created for, so a log line like "build:a@b" shows a
// state made for "a" building with configuration "b", that is, a state kept across a change.
class StatefulProbeState : public ViewState {
public:
    explicit StatefulProbeState(const StatefulProbe& first)
        : m_log(first.log)
        , m_createdAs(first.label)
    {
        m_log.events.push_back("create:" + m_createdAs);
    }
    ~StatefulProbeState() override { m_log.events.push_back("destroy:" + m_createdAs); }

    void viewChanged(const StatefulView& old) override
    {
        m_log.events.push_back(
            "changed:" + static_cast<const StatefulProbe&>(old).label + "->" + current().label);
    }
    ViewRef build(BuildContext&) override
    {
        // Which state (by the label it was made with) saw which configuration.
        m_log.events.push_back("build:" + m_createdAs + "@" + current().label);
        return make<FilledBox>(0xFF404040u);
    }

private:
    const StatefulProbe& current() const { return viewAs<StatefulProbe>(); }
    // The destructor still writes here, so the Log must outlive the state.
    Log& m_log;
    std::string m_createdAs;
};

class HolderState : public ViewState {
public:
    // Publishes itself to the control once attached and clears it on destruction, so
    // HolderControl::show marks a build only on a live state.
    void attached() override { viewAs<Holder>().control.state = this; }
    ~HolderState() override { viewAs<Holder>().control.state = nullptr; }
    void viewChanged(const StatefulView&) override
    {
        if (viewAs<Holder>().control.onViewChanged) {
            viewAs<Holder>().control.onViewChanged();
        }
    }
    ViewRef build(BuildContext&) override
    {
        const auto& control = viewAs<Holder>().control;
        if (control.log) {
            control.log->events.push_back("hold:" + control.name);
        }
        // Shows whatever show() last put in the control.
        return control.child;
    }
};

} // namespace

std::unique_ptr<ViewState> StatefulProbe::createState() const
{
    return std::make_unique<StatefulProbeState>(*this);
}

std::unique_ptr<ViewState> Holder::createState() const { return std::make_unique<HolderState>(); }

} // namespace ui::test
