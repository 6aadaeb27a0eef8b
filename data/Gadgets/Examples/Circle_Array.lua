-- Circle Array: places a grid of circles on the active layer, sized in the
-- dialog of Circle_Array.html beside this file.

local function Fail(text)
    MessageBox(text)
    return false
end

function main(folder)
    local job = CadDocument()
    if not job.Exists then
        return Fail("Circle Array needs an open job.")
    end
    local units = job.InMM and "mm" or "inches"
    local dialog = HTML_Dialog("file:" .. folder .. "/Circle_Array.html", 420, 330, "Circle Array")
    dialog:AddLabelField("Units", units)
    dialog:AddIntegerField("Count", 4)
    dialog:AddIntegerField("Rows", 2)
    dialog:AddDoubleField("Radius", job.InMM and 10 or 0.5)
    dialog:AddDoubleField("Spacing", job.InMM and 30 or 1.25)
    dialog:AddRadioGroup("Corner", 1)
    if not dialog:ShowDialog() then
        return true
    end
    local columns = dialog:GetIntegerField("Count")
    local rows = dialog:GetIntegerField("Rows")
    local radius = dialog:GetDoubleField("Radius")
    local spacing = dialog:GetDoubleField("Spacing")
    if columns < 1 or rows < 1 or columns * rows > 10000 or radius <= 0 or spacing <= 0 then
        return Fail("Circle Array: columns and rows from 1 up (at most 10000 circles), radius and spacing above 0.")
    end
    -- Drawing needs the design object classes of scripts.
    if CreateCircle == nil or CreateCadContour == nil or job.LayerManager == nil then
        return Fail("Circle Array: drawing from scripts is not part of this build.")
    end
    local layer = job.LayerManager:GetActiveLayer()
    if layer == nil then
        return Fail("Circle Array: there is no active layer.")
    end
    local x0, y0 = job.MinX + radius, job.MinY + radius
    if dialog:GetRadioIndex("Corner") == 2 then
        x0 = job.MinX + job.Width / 2 - (columns - 1) * spacing / 2
        y0 = job.MinY + job.Height / 2 - (rows - 1) * spacing / 2
    end
    for row = 0, rows - 1 do
        for column = 0, columns - 1 do
            local circle = CreateCircle(x0 + column * spacing, y0 + row * spacing, radius, 0.0, 0.0)
            if circle ~= nil then
                layer:AddObject(CreateCadContour(circle), true)
            end
        end
    end
    job:Refresh2DView()
    return true
end
