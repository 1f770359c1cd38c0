// The form definition of TfrmMain: its objects, their classes, settings and events.
#include "formMain.h"

// Describes the main window as one constant tree of data: each node gives a name, a class,
// settings and events, and nests its children. Events pair an event with a handler's name as plain
// text, so the compiler won't notice when a TfrmMain method is renamed and its string here is not.
// The profile's Manager setting likewise refers to its sibling node by name. By these figures the
// 49-high top panel leaves the client-aligned viewport 480 - 49 = 431 in height. Designated
// initializers must keep the struct's member order.
const TFormDefinition cfrmMainDefinition{
    .Name = "frmMain",
    .ClassName = "TfrmMain",
    .Settings = {{"Caption", "Tolvane Desktop"}, {"ClientWidth", 640}, {"ClientHeight", 480}},
    .Events = {{"OnCreate", "FormCreate"}, {"OnDestroy", "FormDestroy"}, {"OnKeyDown", "FormKeyDown"}},
    .Children = {
        {.Name = "viewport",
         .ClassName = "TViewport3D",
         .Settings = {{"Align", "alClient"}},
         .Events = {{"OnPaint", "viewportPaint"}}},
        {.Name = "pnlControl",
         .ClassName = "TPanel",
         .Settings = {{"Align", "alTop"}, {"Width", 640}, {"Height", 49}, {"TabOrder", 0}},
         .Children = {{.Name = "btnFullScreen",
                       .ClassName = "TSpeedButton",
                       .Settings = {{"Align", "alLeft"}, {"Width", 89}, {"Height", 49}, {"Text", "Full Screen"}},
                       .Events = {{"OnClick", "btnFullScreenClick"}}}}},
        {.Name = "TetheringManager",
         .ClassName = "TTetheringManager",
         .Settings = {{"Text", "TetheringManager"}, {"AllowedAdapters", "Network"}},
         .Events = {{"OnUnPairManager", "TetheringManagerUnPairManager"}}},
        {.Name = "TetheringAppProfile",
         .ClassName = "TTetheringAppProfile",
         .Settings = {{"Manager", "TetheringManager"}, {"Text", "TetheringAppProfile"}, {"Group", "Tolvane"}},
         .Events = {{"OnAfterConnectProfile", "TetheringAppProfileAfterConnectProfile"},
                    {"OnResourceReceived", "TetheringAppProfileResourceReceived"}}},
    },
};
