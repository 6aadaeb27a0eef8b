#pragma once
// The toolpath forms join the running program here: the program calls this once
// at start-up, next to the production forms, before the command router is
// installed. It registers the form commands at the MainFrame level (33067
// drilling), the forms' re-edit entries, the geometry selector and the 3D view
// hook of calculations without previews.
//
// Select by filter (33362) runs RunSelectByFilter (uiGeometrySelectorModel.h),
// installed here as the document commands' geometry selector.
void uiRegisterToolpathForms();
