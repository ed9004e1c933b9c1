# KYB-WOM's bridge to OmniRig: one request line on standard input, one answer line on standard output.
param([int]$Rig = 1)

function Say([string]$text) {
    [Console]::Out.WriteLine($text)
    [Console]::Out.Flush()
}

try {
    $omni = New-Object -ComObject 'OmniRig.OmniRigX'
} catch {
    Say ('ERR ' + $_.Exception.Message)
    exit 1
}
if ($Rig -eq 2) { $radio = $omni.Rig2 } else { $radio = $omni.Rig1 }
Say ('OK ' + $radio.RigType)

while ($true) {
    $line = [Console]::In.ReadLine()
    if ($null -eq $line -or $line -ceq 'q') { break }
    $words = $line.Split(' ')
    try {
        switch -CaseSensitive ($words[0]) {
            'g' {
                $freq = $radio.Freq
                if ($freq -eq 0) { $freq = $radio.FreqA }
                Say ('S ' + $radio.Status + ' ' + $freq + ' ' + $radio.Mode + ' ' + $radio.StatusStr)
            }
            'f' { $radio.SetSimplexMode([int]$words[1]); Say 'OK' }
            'm' { $radio.Mode = [int]$words[1]; Say 'OK' }
            't' {
                if ($words[1] -ceq '1') { $radio.Tx = 0x00400000 } else { $radio.Tx = 0x00200000 }
                Say 'OK'
            }
            's' {
                $rx = $radio.FreqA
                if ($rx -eq 0) { $rx = $radio.Freq }
                $radio.SetSplitMode($rx, [int]$words[1])
                Say 'OK'
            }
            'x' { $radio.Split = 0x00010000; Say 'OK' }
            default { Say 'ERR comando' }
        }
    } catch {
        Say ('ERR ' + $_.Exception.Message)
    }
}
