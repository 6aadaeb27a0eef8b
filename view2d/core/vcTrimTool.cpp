#include "vcTrimTool.h"

#include "vcFilletTool.h"

void vcRegisterEditingTools() { vcRegisterFilletTool(); }
